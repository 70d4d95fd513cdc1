// SQL Server's conversions of a varchar literal into typed columns, as the SQLite rendering of
// the statement builders applies them.
#include "util/sql_conversion.h"

#include <gtest/gtest.h>

using namespace velmora::util;

namespace {

constexpr const char* kRefused = nullptr;  // the expected value of a refused conversion

struct Case {
  const char* type;        // the declared type
  const char* text;        // the literal's text
  const char* expected;    // the value stored, or kRefused
  const char* error = "";  // SQL Server's message, where the case shows it
};

TEST(SqlConversion, TextsIntoTypedColumns) {
  const Case cases[] = {
      // Integers: blanks around, a sign, leading zeros; the empty text and a lone sign are 0.
      {"INT", "12", "12"},
      {"INT", " 12 ", "12"},
      {"INT", "+5", "5"},
      {"INT", "-0007", "-7"},
      {"INT", "", "0"},
      {"INT", "   ", "0"},
      {"INT", "-", "0"},
      {"INT", "1.5", kRefused,
       "Conversion failed when converting the varchar value '1.5' to data type int."},
      {"INT", "1.0", kRefused},
      {"INT", "1\r\n2", kRefused,
       "Conversion failed when converting the varchar value '1\\x0D\\x0A2' to data type int."},
      {"INT", "1,5", kRefused},
      {"INT", "abc", kRefused},
      {"INT", "1e3", kRefused},
      {"INT", "- 5", kRefused},
      {"INT", "2147483647", "2147483647"},
      {"INT", "-2147483648", "-2147483648"},
      {"INT", "2147483648", kRefused,
       "The conversion of the varchar value '2147483648' overflowed an int column."},
      {"INT", "-2147483649", kRefused},
      {"TINYINT", "255", "255"},
      {"TINYINT", "-1", kRefused},
      {"SMALLINT", "32768", kRefused},
      {"BIGINT", "9223372036854775807", "9223372036854775807"},
      {"BIGINT", "9223372036854775808", kRefused, "Error converting data type varchar to bigint."},
      {"INTEGER", "7", "7"},
      // Bit: TRUE and FALSE in any case, or a whole number (anything but 0 is 1).
      {"BIT", "TRUE", "1"},
      {"BIT", "false", "0"},
      {"BIT", "2", "1"},
      {"BIT", "", "0"},
      {"BIT", "sim", kRefused},
      // Decimal: rounded to the scale; no empty text, exponent or comma; overflow of the digits
      // before the point.
      {"DECIMAL(18,3)", "1.5", "1.500"},
      {"DECIMAL(18,3)", " -2.25 ", "-2.250"},
      {"DECIMAL(18,3)", "1.23456", "1.235"},
      {"DECIMAL(18,3)", ".5", "0.500"},
      {"DECIMAL(18,3)", "5.", "5.000"},
      {"DECIMAL(18,3)", "", kRefused, "Error converting data type varchar to numeric."},
      {"DECIMAL(18,3)", "1,5", kRefused},
      {"DECIMAL(18,3)", "1e3", kRefused},
      {"DECIMAL(18,3)", "-", kRefused},
      {"DECIMAL(18,3)", ".", kRefused},
      {"DECIMAL(18,3)", "abc", kRefused},
      {"numeric(5, 2)", "999.994", "999.99"},
      {"numeric(5, 2)", "999.995", kRefused,
       "Arithmetic overflow error converting varchar to data type numeric."},
      {"numeric(5, 2)", "-0.001", "0.00"},
      {"DECIMAL", "12.5", "13"},  // decimal(18,0)
      // Money: a currency sign, grouping commas (ignored), four decimals; the empty text is 0.
      {"MONEY", "1,234.56", "1234.5600"},
      {"MONEY", "$5", "5.0000"},
      {"MONEY", "-$5", "-5.0000"},
      {"MONEY", "1,5", "15.0000"},
      {"MONEY", "", "0.0000"},
      {"MONEY", "1.5e2", kRefused,
       "Cannot convert a char value to money. The char value has incorrect syntax."},
      {"SMALLMONEY", "214748.3647", "214748.3647"},
      {"SMALLMONEY", "214748.3648", kRefused},
      // Float and real: exponent forms; the empty text is 0; out of range is refused, too small
      // is 0.
      {"FLOAT", "1.5e3", "1500"},
      {"FLOAT", " -2.5E-3 ", "-0.0025"},
      {"FLOAT", "", "0"},
      {"FLOAT", "1,5", kRefused, "Error converting data type varchar to float."},
      {"FLOAT", "e5", kRefused},
      {"FLOAT", "1e", kRefused},
      {"FLOAT", "1e400", kRefused},
      {"FLOAT", "1e-400", "0"},
      {"REAL", "0.1", "0.1"},
      {"REAL", "3.5e38", kRefused, "Error converting data type varchar to real."},
      // Date-times, day first (SET DATEFORMAT dmy), or year first; the text is kept as sent.
      {"DATETIME", "05/03/2024", "05/03/2024"},
      {"DATETIME", "5/3/2024 08:15", "5/3/2024 08:15"},
      {"DATETIME", "05-03-24", "05-03-24"},
      {"DATETIME", "05.03.2024 08:15:00.123", "05.03.2024 08:15:00.123"},
      {"DATETIME", "2024-03-05 08:15:00", "2024-03-05 08:15:00"},
      {"DATETIME", "2024-03-05T08:15:00.123", "2024-03-05T08:15:00.123"},
      {"DATETIME", "20240305", "20240305"},
      {"DATETIME", "08:15:00", "08:15:00"},
      {"DATETIME", "10:30 PM", "10:30 PM"},
      {"DATETIME", "5 Mar 2024", "5 Mar 2024"},
      {"DATETIME", "March 5, 2024 10:00", "March 5, 2024 10:00"},
      {"DATETIME", "", ""},
      {"DATETIME", "29/02/2024", "29/02/2024"},
      {"DATETIME", "29/02/2023", kRefused,
       "The conversion of a varchar data type to a datetime data type resulted in an "
       "out-of-range value."},
      {"DATETIME", "05/13/2024", kRefused},
      {"DATETIME", "01/01/1700", kRefused},
      {"DATETIME", "25:00", kRefused},
      {"DATETIME", "abc", kRefused,
       "Conversion failed when converting date and/or time from character string."},
      {"DATETIME", "1,5", kRefused},
      {"DATETIME", "5/3", kRefused},
      {"DATE", "01/01/1700", "01/01/1700"},
      {"DATE", "31/04/2024", kRefused,
       "Conversion failed when converting date and/or time from character string."},
      {"SMALLDATETIME", "07/06/2079", kRefused},
      // Texts and unknown types take any text.
      {"VARCHAR(20)", "1,5", "1,5"},
      {"CHAR(1)", "", ""},
      {"BLOB", "abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " <- '" + c.text + "'");
    const SqlConversion r = ConvertForColumn(ParseSqlColumnType(c.type), c.text);
    if (c.expected == kRefused) {
      EXPECT_FALSE(r.ok) << r.value;
      EXPECT_FALSE(r.error.empty());
      if (*c.error) {
        EXPECT_EQ(r.error, c.error);
      }
    } else {
      EXPECT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.value, c.expected);
    }
  }
}

TEST(SqlConversion, TextsTakenUnchangedAreTheNumbersTheConversionStores) {
  const char* types[] = {"INT",          "SMALLINT", "TINYINT", "BIGINT",  "DECIMAL(18,3)",
                         "NUMERIC(5,2)", "DECIMAL",  "FLOAT",   "DATETIME"};
  const char* texts[] = {"0",   "7",     "-12",    "007", "2147483647", "999999999", "1.5",
                         "0.5", "-2.25", "1.2345", ".5",  "5.",         "999.99",    "1000.5",
                         "1e3", "",      " 1",     "1,5", "abc",        "32767",     "-0"};
  int unchanged = 0;
  for (const char* type : types)
    for (const char* text : texts) {
      const SqlColumnType t = ParseSqlColumnType(type);
      if (!TakenUnchanged(t, text)) continue;
      ++unchanged;
      const SqlConversion r = ConvertForColumn(t, text);
      ASSERT_TRUE(r.ok) << type << " <- " << text;
      EXPECT_EQ(std::stod(r.value), std::stod(text)) << type << " <- " << text;
    }
  EXPECT_GT(unchanged, 20);
  EXPECT_FALSE(TakenUnchanged(ParseSqlColumnType("INT"), "1.5"));
  EXPECT_FALSE(TakenUnchanged(ParseSqlColumnType("NUMERIC(5,2)"), "1000.5"));
  EXPECT_FALSE(TakenUnchanged(ParseSqlColumnType("DECIMAL(18,3)"), "1.2345"));
}

TEST(SqlConversion, DeclaredTypes) {
  const SqlColumnType d = ParseSqlColumnType("decimal(10, 2)");
  EXPECT_EQ(d.kind, SqlColumnType::Kind::Decimal);
  EXPECT_EQ(d.precision, 10);
  EXPECT_EQ(d.scale, 2);
  EXPECT_TRUE(ParseSqlColumnType("float(24)").single);
  EXPECT_FALSE(ParseSqlColumnType("FLOAT").single);
  EXPECT_EQ(ParseSqlColumnType("DATETIME2(7)").kind, SqlColumnType::Kind::DateTime);
  EXPECT_EQ(ParseSqlColumnType("NVARCHAR(40)").kind, SqlColumnType::Kind::Other);
  EXPECT_EQ(ParseSqlColumnType("").kind, SqlColumnType::Kind::Other);
}

TEST(SqlConversion, JsonNumbersInSqlText) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},
      {3.5, "3.5"},
      {0.1, "0.1"},
      {-3, "-3"},
      {0, "0"},
      {1234.5678, "1234.5678"},
      {1e-7, "0.0000001"},
      {1e20, "100000000000000000000"},
      {1e40, "1e+40"},
      {-2.5e-25, "-2.5e-25"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberForSql(value), text) << value;
}

}  // namespace
