#pragma once
// Column kinds: how a declared type name maps to a kind, and the display text of a value of
// each kind (the text the JSON table result writes before escaping).
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "database/connection.h"
#include "util/datetime.h"
#include "util/formats.h"

namespace velmora::database {
// The kind for a declared type name ("decimal(18,4)", "varchar(20)", "datetime", ...), as SQLite
// declarations and the SQLite ODBC driver report them. nullopt for an empty name (an expression
// column, whose kind then follows each value).
std::optional<ColumnKind> KindFromTypeName(std::string_view typeName);

// Appends the display text of a value read by Query::Read (not null).
void AppendDisplayText(const CellValue& value, std::string& out);

// True when the display text of a value read by Query::Read (not null) is a number, a bit or a
// readable date: at most kShortDisplayRoom characters, none of them one a JSON string escapes.
inline bool ShortDisplay(const CellValue& value) {
  switch (value.kind) {
    case ColumnKind::Integer:
    case ColumnKind::Decimal:
    case ColumnKind::Single:
    case ColumnKind::Bit:
      return true;
    case ColumnKind::DateTime:
    case ColumnKind::Date:
    case ColumnKind::Time:
      return value.dateOk;
    default:
      return false;
  }
}
inline constexpr size_t kShortDisplayRoom = 48;
// The display text of the short kinds other than Integer and Decimal; PutShortDisplay's.
char* PutOtherShortDisplay(const CellValue& value, char* p);
// Writes such a value's display text at `p` (room for kShortDisplayRoom); returns its end.
// Inline for the numbers, which most cells of a result are.
inline char* PutShortDisplay(const CellValue& value, char* p) {
  switch (value.kind) {
    case ColumnKind::Integer:
      return std::to_chars(p, p + 20, value.integer).ptr;
    case ColumnKind::Decimal:
      return util::PutFloatWith(p, value.real, '.');  // DecimalSQL's text
    default:
      return PutOtherShortDisplay(value, p);
  }
}

// "dd/mm/yyyy hh:mm:ss", the time left out at midnight; "dd/mm/yyyy"; "hh:mm:ss".
void AppendDateTime(const util::DateTimeParts& p, std::string& out);
void AppendDate(const util::DateTimeParts& p, std::string& out);
void AppendTime(const util::DateTimeParts& p, std::string& out);

// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.fff]]" (or with "T"), "hh:mm[:ss[.fff]]".
bool ParseIsoDateTime(std::string_view text, util::DateTimeParts& out);

}  // namespace velmora::database
