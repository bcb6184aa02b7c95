#!/usr/bin/env python3
"""docs/figures.md from one run of the benchmarks: Google Benchmark's JSON and the lines that
the whole-process benchmarks and the web shelf's search print.
Usage: figures.py BENCH_JSON [LINES_FILE [SEARCH_LINES_FILE]] > docs/figures.md"""
import json
import sys


def family(name):
    # "BM_CheckIssue/16" and "demo/xterm/page turn" group by what comes before the first slash.
    return name.split("/", 1)[0]


def number(value):
    if isinstance(value, float):
        if value == 0 or abs(value) >= 100:
            return f"{value:,.0f}"
        return f"{value:.3g}"
    return str(value)


def table(rows):
    counters = []
    for row in rows:
        for key in row:
            if key not in FIELDS and key not in counters:
                counters.append(key)
    head = ["benchmark", "real", "CPU", *counters]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for row in rows:
        unit = row["time_unit"]
        cells = [row["name"], f"{number(row['real_time'])} {unit}", f"{number(row['cpu_time'])} {unit}"]
        cells += [number(row[key]) if key in row else "" for key in counters]
        lines.append("| " + " | ".join(cells) + " |")
    return lines


# What every run has, which the tables show as columns of their own or not at all.
FIELDS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
          "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
          "time_unit", "aggregate_name", "aggregate_unit", "label"}


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        run = json.load(f)
    context = run["context"]
    out = ["# Figures", "",
           "Written by `make bench`; do not edit by hand. One run on a machine of "
           f"{context.get('num_cpus', '?')} CPUs, {context.get('date', '')}. Times are per "
           "iteration; the other columns are each benchmark's own counters (bytes written, "
           "ratios beside `less`, the bound and the floor).", ""]
    groups = {}
    for row in run["benchmarks"]:
        groups.setdefault(family(row["name"]), []).append(row)
    for name, rows in groups.items():
        out += [f"## {name}", "", *table(rows), ""]
    for path, title in zip(sys.argv[2:], ["Whole processes", "The web shelf's search"]):
        with open(path, encoding="utf-8") as f:
            lines = [line.rstrip() for line in f if line.strip()]
        # zine search timed beside grep and rg has a section of its own.
        searches = [line for line in lines if line.startswith("zine search,")]
        lines = [line for line in lines if line not in searches]
        if lines:
            out += [f"## {title}", "", *[f"- {line}" for line in lines], ""]
        if searches:
            out += ["## zine search beside grep and rg", "", *[f"- {line}" for line in searches], ""]
    sys.stdout.write("\n".join(out))


main()
