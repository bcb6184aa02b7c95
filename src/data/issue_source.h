// The plain-text source of an issue (UTF-8), compiled to the records of its three files.
//
// One line at a time: `@issue`, `@entry`, `@author`, `@description`, `@page` and `@mark` are
// directives, `#` starts a comment, `@@` and `@#` stand for a text line that starts with `@` or
// `#`, and every other line is a line of page text, 21 to a page. Text is stored as code page
// 437 bytes. The choices that the format leaves open:
// - The glyphs of bytes 7, 8, 10 and 13 (•, ◘, ◙, ♪) are refused, as are raw control
//   characters: on screen those bytes beep, back up or move the cursor instead of showing.
// - A tab moves to the next multiple of 8 columns, as `expand` does; trailing blanks of a text
//   line are dropped, so they never push a line over 74 characters.
// - A byte-order mark at the start of the file is skipped; CR LF line ends are taken as LF.
// - `@page` before any text, or right after another `@page`, makes no empty page: a page of
//   blank lines is written with blank lines.
// - An `@entry` with no text line after it has no page to start on, and is an error; so are a
//   missing `@issue` and a `@mark` past the last page.
// Escapes, for what plain text cannot say (they are what `zine unpack` writes for bytes that no
// source line gives; no hand-written source has them, since unknown directives are errors):
// - `@start N`, right after an `@entry`: the entry's start page is N, whatever the text does.
// - `@issue-bytes`, `@entry-bytes`, `@author-bytes`, `@description-bytes` HEX: the field as its
//   length byte and characters, in hexadecimal; bytes not given are 0.
// - `@line-bytes HEX`: a page line the same way; characters not given are blanks.
// - `@trailer-bytes HEX`: the four bytes after the current page's lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/issue_writer.h"

namespace lector {

struct SourceError {
  int line = 0;         // from 1
  int column = 1;       // from 1, in characters of the source line
  std::string message;  // UTF-8
};

// The source lines that made each part of the issue, for messages about them.
struct SourceLines {
  struct Entry {
    int entry = 0, author = 0, description = 0;  // 0: no such line
  };
  int issue = 0;
  int mark = 0;
  int last = 0;
  std::vector<Entry> entries;
  std::vector<int> pages;  // the line of each page's first text line
};

struct CompiledIssue {
  Issue issue;
  std::vector<SourceError> errors;    // in line and column order; the issue is only good when empty
  std::vector<SourceError> warnings;  // what the reader will garble, told beside the errors
  SourceLines lines;

  bool Ok() const { return errors.empty(); }
};

CompiledIssue CompileIssueSource(std::string_view source);
// The same, read a piece at a time, so that a long source is never held whole: nextPiece gives
// the next bytes, an empty piece at the end.
CompiledIssue CompileIssueSource(const std::function<std::string_view()>& nextPiece);

}  // namespace lector
