// The value readers and the name helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "util/json_values.h"

using namespace velmora::util;

namespace json = boost::json;

namespace {

// Malformed text makes boost::json throw, so a mistyped case ends its test with an exception
// rather than with a wrong value.
json::value Parse(const char* text) { return json::parse(text); }

// Strings come back unchanged apart from the quote and null rules, while numbers take the
// application form with a decimal comma. Whole numbers keep all their digits: 123456789012345678
// has 18, more than the 15 that a double's text would show. Objects and arrays give an empty text.
TEST(JSONTexto, ValuesAsText) {
  struct Case {
    // Raw JSON, so a string case carries its own quotes: R"("12.5")" is a JSON string, "12.5" is a
    // JSON number.
    const char* json;
    const char* text;
  } const cases[] = {
      {"null", ""},
      {R"("null")", ""},
      {R"("\"null\"")", ""},  // quotes are dropped before the null test
      {R"("abc")", "abc"},
      {R"("")", ""},
      {R"("a\"b")", "a\"b"},  // a string keeps its own quotes
      {R"("linha\nnova")", "linha\nnova"},
      {R"("ação")", "ação"},
      {R"("12.5")", "12.5"},  // a string is never reformatted
      {"12.5", "12,5"},
      {"12", "12"},
      {"-7", "-7"},
      {"0.1", "0,1"},
      {"12.0", "12"},
      {"123456789012", "123456789012"},
      {"-12345678901", "-12345678901"},
      {"123456789012345678", "123456789012345678"},
      {"18446744073709551615", "18446744073709551615"},
      {"1e20", "1E20"},
      {"1.5e-7", "1,5E-7"},
      {"true", "true"},
      {"false", "false"},
      {R"({"a":1})", ""},
      {"[1,2]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const json::value v = Parse(c.json);
    EXPECT_EQ(JSONTexto(&v), c.text);
  }
  // A null pointer reads like a JSON null.
  EXPECT_EQ(JSONTexto(nullptr), "");
}

// The result is 0 for whatever is not a plain whole number in the int32_t range. 12.0 and 1e3 are
// whole in value, but boost::json parses them as doubles, so they give 0. 2147483648 is one past
// the largest int32_t and gives 0 instead of wrapping to a negative number.
TEST(JSONInteiro, WholeNumbersOnly) {
  struct Case {
    const char* json;
    int32_t value;
  } const cases[] = {
      {R"("12")", 12},
      {"12", 12},
      {R"("12.5")", 0},
      {"12.5", 0},
      {"12.0", 0},
      {"1e3", 0},
      {R"("-7")", -7},
      {R"("+7")", 7},
      {R"("+-7")", 0},
      {R"("-")", 0},
      {R"("007")", 7},
      {R"(" 12")", 0},
      {R"("12a")", 0},
      {R"("abc")", 0},
      {R"("")", 0},
      {R"("null")", 0},
      {"null", 0},
      {"true", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {R"("2147483648")", 0},
      {"18446744073709551615", 0},
      {R"("\"12\"")", 12},
      {"[1]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const json::value v = Parse(c.json);
    EXPECT_EQ(JSONInteiro(&v), c.value);
  }
  EXPECT_EQ(JSONInteiro(nullptr), 0);
}

// A single comma or point is the decimal mark. Text holding both, or a repeated point, is
// ambiguous and gives 0, so "1.234,5" is not read as 1234.5. Spaces around the number are accepted
// here, although JSONInteiro refuses " 12".
TEST(JSONDecimal, EitherDecimalMark) {
  struct Case {
    const char* json;
    double value;
  } const cases[] = {
      {"12.5", 12.5},
      {R"("12,5")", 12.5},
      {R"("12.5")", 12.5},
      {R"("1.234,5")", 0},
      {R"("1,234.5")", 0},
      {R"("1.234.567")", 0},
      {"7", 7},
      {R"("-0.25")", -0.25},
      {R"("+3")", 3},
      {R"("1e3")", 1000},
      {R"("1.5E-2")", 0.015},
      {R"(" 2,5 ")", 2.5},
      {R"(",5")", 0.5},
      {R"("abc")", 0},
      {R"("")", 0},
      {R"("-")", 0},
      {R"("1e")", 0},
      {R"("1e999")", 0},
      {R"("nan")", 0},
      {R"("inf")", 0},
      {R"("0x10")", 0},
      {R"("null")", 0},
      {"null", 0},
      {"true", 0},
      {"1e20", 1e20},
      {"-12345678901", -12345678901.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const json::value v = Parse(c.json);
    // Allows a few units in the last place, because values such as 0.015 have no exact binary
    // form.
    EXPECT_DOUBLE_EQ(JSONDecimal(&v), c.value);
  }
  EXPECT_EQ(JSONDecimal(nullptr), 0.0);
}

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  // Filled by position, so this order must follow the member order of DateTimeParts.
  DateTimeParts p{y, mo, d, h, mi, s, ms};
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(p, v));
  return v;
}

// A text that fits no shape, or names an impossible date or time, gives 0, which is also the value
// of 30/12/1899 at midnight; a caller cannot tell the two apart. A bare time is a fraction of a
// day: 08:15 is 8.25 / 24 = 0.34375. JSON numbers are not read as day numbers, so 45356 gives 0.
TEST(JSONDataHora, TheThreeShapes) {
  const TDateTime expected = At(2024, 3, 5, 8, 15);
  struct Case {
    const char* json;
    TDateTime value;
  } const cases[] = {
      {R"("05/03/2024 08:15:00")", expected},
      {R"("2024-03-05T08:15:00")", expected},
      {R"("2024-03-05 08:15:00")", expected},
      {R"("2024-03-05T08:15")", expected},
      {R"("2024-03-05T08:15:00.250")", At(2024, 3, 5, 8, 15, 0, 250)},
      {R"("2024-03-05T08:15:00,5")", At(2024, 3, 5, 8, 15, 0, 500)},
      {R"("05/03/2024")", At(2024, 3, 5)},
      {R"("2024-03-05")", At(2024, 3, 5)},
      {R"("08:15:00")", 8.25 / 24},
      {R"("23:59:59")", At(1899, 12, 30, 23, 59, 59)},
      {R"("5/3/2024")", 0},  // no leading zeros: no shape applies
      {R"("05-03-2024")", 0},
      {R"("05.03.2024")", 0},
      {R"("31/02/2024")", 0},
      {R"("05/03/2024 25:00:00")", 0},
      {R"("05/03/2024 08:15:00 x")", 0},
      {R"("05/03/24")", 0},
      {R"("8:15:00")", 0},
      {R"("abc")", 0},
      {R"("")", 0},
      {R"("null")", 0},
      {"null", 0},
      {"45356", 0},
      {"45356.5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const json::value v = Parse(c.json);
    EXPECT_DOUBLE_EQ(JSONDataHora(&v), c.value);
  }
  EXPECT_EQ(JSONDataHora(nullptr), 0.0);
}

TEST(JSONValor, DispatchesOnTheKind) {
  const json::value v = Parse(R"("12")");
  const ValorJSON texto = JSONValor(TipoValor::tvTexto, &v);
  EXPECT_EQ(texto.tipo, TipoValor::tvTexto);
  EXPECT_EQ(texto.texto, "12");
  EXPECT_EQ(JSONValor(TipoValor::tvInteiro, &v).inteiro, 12);
  EXPECT_EQ(JSONValor(TipoValor::tvDecimal, &v).decimal, 12.0);
  // The date kind needs its own value, since "12" has none of the accepted date shapes.
  const json::value d = Parse(R"("05/03/2024")");
  EXPECT_EQ(JSONValor(TipoValor::tvDataHora, &d).dataHora, At(2024, 3, 5));
  // The null pointer is passed on to the reader of the kind, which gives its usual 0.
  EXPECT_EQ(JSONValor(TipoValor::tvInteiro, nullptr).inteiro, 0);
}

// Quotes inside the text go as well as the outer pair, so the three parts a, b and c run together.
TEST(RemoveAspas, RemovesEveryDoubleQuote) {
  EXPECT_EQ(RemoveAspas(R"("a"b"c")"), "abc");
  EXPECT_EQ(RemoveAspas("sem aspas"), "sem aspas");
}

}  // namespace
