#pragma once
// How SQL Server converts a text (a varchar literal of a generated statement) into a column of a
// given declared type: whether it takes it and, for numbers, which value it stores. The SQLite
// backend keeps SQL Server's type names in its declarations but converts far more leniently (a
// text that is not a number lands in a numeric column as text); the statement builders use these
// rules so that SQLite refuses what SQL Server refuses and stores the number SQL Server stores.
//
// Dates are read as a session with SET DATEFORMAT dmy reads them, with one exception: a text
// whose date begins with a four-digit year is read year-month-day (SQL Server reads it that way
// for date and datetime2, and it is the form the SQLite backend stores).
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::util {
struct SqlColumnType {
  enum class Kind { Other, Integer, Bit, Decimal, Money, Float, DateTime };
  enum class DateKind { DateTime, SmallDateTime, Date, DateTime2, Time };

  Kind kind = Kind::Other;
  std::string name;  // lower case, without arguments: "int", "decimal", "datetime" (messages)
  int64_t min = 0, max = 0;       // Integer
  int precision = 18, scale = 0;  // Decimal
  bool smallMoney = false;        // Money
  bool single = false;            // Float: real rather than float
  DateKind date = DateKind::DateTime;
};

// The type a declaration names ("INT", "DECIMAL(18,3)", "numeric(10, 2)", "FLOAT", "DATETIME",
// "VARCHAR(20)" ...); Kind::Other for texts, binaries and anything unknown, which take any text.
SqlColumnType ParseSqlColumnType(std::string_view declared);

struct SqlConversion {
  bool ok = false;
  // ok: the value as the SQLite backend should store it: the number written in plain decimal
  // with "." ("12", "1.500", "0"), the text unchanged for dates and other kinds.
  std::string value;
  // !ok: SQL Server's message for the refusal.
  std::string error;
};

// Converts the text of a varchar literal into a column of type `type`.
SqlConversion ConvertForColumn(const SqlColumnType& type, std::string_view text);
// True when the column takes the text and stores the number it already writes plainly (an
// integer or decimal in its shortest form within the column's range and scale), so that it can
// go in unchanged: the common case, checked without building anything.
bool TakenUnchanged(const SqlColumnType& type, std::string_view text);

// A JSON number as it goes into SQL text: plain decimal digits with "." as decimal mark, never
// the application's decimal comma, and no exponent within the range a decimal column can hold
// (1E-20 .. 1E38); the shortest digits that read back as the same double.
std::string NumberForSql(double value);

}  // namespace velmora::util
