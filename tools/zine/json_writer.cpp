/*
 * Builds compact JSON by appending to one string; each value or key first passes through
 * BeforeValue, which puts in the comma and line break due. A stack with one flag per open
 * container tells its first item from later ones. Callers keep the order: a key before each value
 * in an object, and an End for each Begin.
 */
#include "json_writer.h"

#include <utility>

#include "console/cp437.h"
#include "console/hex.h"
#include "files/shown_name.h"

namespace lector::zine {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = DecodeUtf8(text, pos);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsTerminalControl(c)) {
      out += "\\u";
      out += HexNumber(c, 4);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out + "\"";
}

void JsonWriter::BeforeValue() {
  // The key already took the comma, so its value follows the colon directly.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!empty_.empty()) {
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
  }
  if (std::exchange(lineBreak_, false)) out_ += '\n';
}

JsonWriter& JsonWriter::Open(char bracket) {
  BeforeValue();
  out_ += bracket;
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
  // A pending line break is not used up here; it waits for the next value or key.
  out_ += bracket;
  empty_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginObject() {
  return Open('{');
}

JsonWriter& JsonWriter::EndObject() {
  return Close('}');
}

JsonWriter& JsonWriter::BeginArray() {
  return Open('[');
}

JsonWriter& JsonWriter::EndArray() {
  return Close(']');
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  BeforeValue();
  out_ += JsonString(key);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  out_ += JsonString(text);
  return *this;
}

JsonWriter& JsonWriter::Number(long long number) {
  BeforeValue();
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Path(std::string_view key, std::string_view path) {
  Key(key).String(path);
  if (!IsUtf8(path)) Key(std::string(key) + "_hex").String(HexBytes(path));
  return *this;
}

JsonWriter& JsonWriter::LineBreak() {
  lineBreak_ = true;
  return *this;
}

std::string JsonWriter::Take() {
  // Only the text is handed over. The container flags stay, so after "[1" is taken, writing 2
  // gives ",2".
  return std::exchange(out_, {});
}

}  // namespace lector::zine
