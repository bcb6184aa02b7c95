// The JSON of every document zine writes, printed or put in a site (docs/json.md): compact,
// fields in the order written, strings always UTF-8 and safe to show in a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lector::zine {

// A JSON string: what is not UTF-8 becomes U+FFFD (one for each maximal ill-formed part, as
// decoders do), " and \ are escaped, and control characters (C0, DEL, C1) are \u escapes.
std::string JsonString(std::string_view text);

// A document written value by value, the commas between them put in as they fall due. The
// text may be taken a piece at a time while the document goes on.
class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the object's next value.
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(long long number);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // "key":"path", and where the path is not UTF-8 its bytes in hexadecimal in "key_hex" too,
  // so that a script gets them back.
  JsonWriter& Path(std::string_view key, std::string_view path);
  // The next value or key starts a new line: JSON allows blanks between its tokens, and a line
  // a page keeps a site's data readable.
  JsonWriter& LineBreak();

  // What is written since the last Take.
  std::string Take();

 private:
  void BeforeValue();
  JsonWriter& Open(char bracket);
  JsonWriter& Close(char bracket);

  std::string out_;
  std::vector<bool> empty_;  // for each container open, whether it has nothing in it yet
  bool afterKey_ = false;
  bool lineBreak_ = false;
};

}  // namespace lector::zine
