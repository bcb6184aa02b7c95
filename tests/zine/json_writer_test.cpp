// The JSON writer of every document zine writes: its strings, always UTF-8 and safe in a
// terminal, and the commas, paths and line breaks of what it writes.
#include "json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace lector::zine {
namespace {

TEST(JsonString, EscapesQuotesBackslashesAndControlsAndRepairsWhatIsNotUtf8) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"", R"("")"},
      {"niño · ☺ 日本 𝄞", R"("niño · ☺ 日本 𝄞")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {std::string("\0\x01\t\n\x1b[2J\x1f ", 10), R"("\u0000\u0001\u0009\u000a\u001b[2J\u001f ")"},
      // DEL and C1 (U+0085, U+009B) are orders to a terminal too; U+00A0 is not.
      {"\x7f\xc2\x85\xc2\x9b\xc2\xa0", "\"\\u007f\\u0085\\u009b\u00a0\""},
      // What is not UTF-8: one U+FFFD for each maximal ill-formed part, the byte that breaks a
      // sequence read anew.
      {"a\xff\xfe"
       "b",
       "\"a\uFFFD\uFFFDb\""},
      {"\xe6\x97"
       "x",
       "\"\uFFFDx\""},                                       // cut short
      {"\xe6\x97", "\"\uFFFD\""},                            // cut short at the end
      {"\xc0\xaf", "\"\uFFFD\uFFFD\""},                      // overlong
      {"\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},            // a surrogate
      {"\xf4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},  // past U+10FFFF
      {"\xe6\x97\"", "\"\uFFFD\\\"\""},                      // a quote that ends a cut sequence
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
}

TEST(JsonWriter, PutsCommasBetweenValuesAndKeysAtEveryDepth) {
  JsonWriter json;
  json.BeginObject().Key("a").BeginArray().EndArray().Key("b").BeginArray();
  json.Number(-1).Bool(true).Null().BeginObject().EndObject().BeginArray().String("x").EndArray();
  json.EndArray().Key("c").Number(0).EndObject();
  EXPECT_EQ(json.Take(), R"({"a":[],"b":[-1,true,null,{},["x"]],"c":0})");
}

TEST(JsonWriter, APathNotUtf8KeepsItsBytesBesideIt) {
  JsonWriter json;
  json.BeginObject().Path("folder", "niño").Path("dir", "viejo\xff\x1b").EndObject();
  EXPECT_EQ(json.Take(),
            "{\"folder\":\"niño\",\"dir\":\"viejo\uFFFD\\u001b\","
            "\"dir_hex\":\"7669656a6fff1b\"}");
}

TEST(JsonWriter, IsTakenAPieceAtATimeAndBreaksLinesOnlyBetweenValues) {
  JsonWriter json;
  json.BeginArray().LineBreak().BeginArray().Number(1).EndArray();
  EXPECT_EQ(json.Take(), "[\n[1]");
  json.LineBreak().BeginArray().EndArray().LineBreak().String("z").EndArray();
  EXPECT_EQ(json.Take(), ",\n[],\n\"z\"]");
  json.BeginObject().LineBreak().Key("k").String("v").EndObject();
  EXPECT_EQ(json.Take(), "{\n\"k\":\"v\"}");
}

}  // namespace
}  // namespace lector::zine
