#!/usr/bin/env python3
"""Holds a JSON document of zine to the tables of docs/json.md: every field a section lists is
there (unless optional) with its type, and no field it does not list.

Usage: json_schema.py DOC_MD TYPE FILE   (FILE a document, or a site's `window.TYPE = ...;`)
"""
import json
import re
import sys

SCALARS = {"integer": int, "string": str, "boolean": bool}


def read_types(doc):
    """{type name: {field: (type, optional)}} from the ### sections' tables."""
    types, current = {}, None
    for line in doc.splitlines():
        heading = re.fullmatch(r"### `([^`]+)`", line)
        if heading:
            current = types.setdefault(heading[1], {})
            continue
        row = re.fullmatch(r"\| `([^`]+)` \| ([^|]+) \|.*", line)
        if row and current is not None:
            kind = row[2].strip()
            optional = kind.endswith(", optional")
            current[row[1]] = (kind.removesuffix(", optional"), optional)
    return types


def check(value, kind, types, where, errors):
    if kind.endswith(" or null"):
        if value is not None:
            check(value, kind.removesuffix(" or null"), types, where, errors)
    elif kind.startswith("array of "):
        if not isinstance(value, list):
            errors.append(f"{where}: not an array")
            return
        for k, item in enumerate(value):
            check(item, kind.removeprefix("array of "), types, f"{where}[{k}]", errors)
    elif kind.startswith("object of "):
        if not isinstance(value, dict):
            errors.append(f"{where}: not an object")
            return
        for key, item in value.items():
            check(item, kind.removeprefix("object of "), types, f"{where}.{key}", errors)
    elif kind in SCALARS:
        # JSON's true is no integer, whatever Python says.
        if not isinstance(value, SCALARS[kind]) or (kind == "integer" and isinstance(value, bool)):
            errors.append(f"{where}: {json.dumps(value)[:60]} is not of type {kind}")
    elif kind.strip("`") in types:
        check_object(value, kind.strip("`"), types, where, errors)
    else:
        errors.append(f"{where}: docs/json.md names no type {kind}")


def check_object(value, name, types, where, errors):
    if not isinstance(value, dict):
        errors.append(f"{where}: not an object ({name})")
        return
    fields = types[name]
    for key in value.keys() - fields.keys():
        errors.append(f"{where}: {key} is not a field of {name}")
    for key, (kind, optional) in fields.items():
        if key in value:
            check(value[key], kind, types, f"{where}.{key}", errors)
        elif not optional:
            errors.append(f"{where}: {name} lacks {key}")


def main():
    doc_path, name, path = sys.argv[1:]
    types = read_types(open(doc_path, encoding="utf-8").read())
    if name not in types:
        sys.exit(f"{doc_path} has no section for {name}")
    text = open(path, "rb").read().decode("utf-8")  # strictly: a document is UTF-8
    script = re.fullmatch(r"window\.(\w+) = (.*);\n", text, re.S)
    if script:
        if script[1] != name:
            sys.exit(f"{path} sets window.{script[1]}, not window.{name}")
        text = script[2]
    errors = []
    # Python's parser takes DEL and C1 raw, which ours never writes so.
    for raw in sorted(set(re.findall("[\x7f-\x9f]", text))):
        errors.append(f"U+{ord(raw):04X} not escaped")
    check_object(json.loads(text), name, types, name, errors)
    if errors:
        sys.exit(f"{path}:\n  " + "\n  ".join(errors[:20]))


main()
