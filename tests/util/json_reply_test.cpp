// The app reply body writer: compact JSON, strings written as they are (pre-escaped) with only
// the double quote and control characters escaped.
#include <gtest/gtest.h>

#include <limits>

#include "util/json_reply.h"
#include "util/json_rows.h"

using namespace velmora::util;

namespace json = boost::json;

namespace {

TEST(RespostaJSON, CompactValues) {
  struct Case {
    json::value value;
    const char* body;
  } const cases[] = {
      {json::parse(R"([{"COD":"7","N":null,"OK":true,"F":false},{}])"),
       R"([{"COD":"7","N":null,"OK":true,"F":false},{}])"},
      {json::parse(R"({"a":[],"b":{},"c":[1,[2,{"d":-3}]]})"),
       R"({"a":[],"b":{},"c":[1,[2,{"d":-3}]]})"},
      {json::value(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {json::value(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {json::value(12.5), "12.5"},
      {json::value(0.1), "0.1"},
      {json::value(1e20), "1e+20"},
      {json::value(std::numeric_limits<double>::quiet_NaN()), "null"},
      {json::value(std::numeric_limits<double>::infinity()), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscreveRespostaJSON(c.value), c.body);
}

TEST(RespostaJSON, StringsKeepTheirPreEscapedText) {
  struct Case {
    std::string text;
    std::string written;
  } const cases[] = {
      {R"(diz "oi")", R"("diz \"oi\"")"},
      {R"(C:\\dir\n)", R"("C:\\dir\n")"},  // already escaped: written as it is
      {"ação", "\"ação\""},
      {std::string("a\x01"
                   "b\x1f"
                   "c\x7f"),
       R"("a\u0001b\u001fc)"
       "\x7f\""},
      {std::string("\0", 1), R"("\u0000")"},
      {"tab\there\r\n", R"("tab\there\r\n")"},  // a text that skipped EscapaJSON stays valid
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    EscreveTextoRespostaJSON(c.text, out);
    EXPECT_EQ(out, "x" + c.written);
  }
  json::object keyed;
  keyed[R"(a"b)"] = 1;
  EXPECT_EQ(EscreveRespostaJSON(keyed), R"({"a\"b":1})");
}

TEST(RespostaJSON, StoredTextsReachTheClientUnchanged) {
  // A database text goes through EscapaJSON and the writer; a standard parser must read back
  // the stored text, typographic quotes made plain.
  const std::string stored[] = {
      R"(C:\pasta\arquivo)",
      "linha 1\r\nlinha 2\tfim",
      R"(aspas "duplas" e 'simples')",
      "ação e coração",
      std::string("controle \x01\x02\x1b\x1f fim"),
      R"(termina com \)",
      "\\\"",
      "",
  };
  for (const std::string& text : stored) {
    SCOPED_TRACE(text);
    const std::string body = EscreveRespostaJSON(JSONMensagem("Texto", text));
    boost::system::error_code ec;
    const json::value back = json::parse(body, ec);
    ASSERT_FALSE(ec) << body;
    if (text.empty()) {
      EXPECT_EQ(back, json::parse("[{}]"));
    } else {
      EXPECT_EQ(back.at(0).at("Texto").as_string(), text);
    }
  }
  const json::value typographic =
      json::parse(EscreveRespostaJSON(JSONMensagem("T", "\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x99")));
  EXPECT_EQ(typographic.at(0).at("T").as_string(), "\"x\" '");
}

TEST(RespostaJSON, AppendsToTheCallersBuffer) {
  std::string out = "prefixo:";
  EscreveRespostaJSON(json::parse(R"({"a":"b"})"), out);
  EXPECT_EQ(out, R"(prefixo:{"a":"b"})");
}

}  // namespace
