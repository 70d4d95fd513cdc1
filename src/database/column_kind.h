#pragma once
// Column kinds: how a declared type name maps to a kind, and the display text of a value of
// each kind (the text the JSON table result writes before escaping).
#include <optional>
#include <string>
#include <string_view>

#include "database/connection.h"
#include "util/datetime.h"

// The kind for a declared type name ("decimal(18,4)", "varchar(20)", "datetime", ...), as SQLite
// declarations and the SQLite ODBC driver report them. nullopt for an empty name (an expression
// column, whose kind then follows each value).
std::optional<ColumnKind> KindFromTypeName(std::string_view typeName);

// Appends the display text of a value read by Query::Read (not null).
void AppendDisplayText(const CellValue& value, std::string& out);

// "dd/mm/yyyy hh:mm:ss", the time left out at midnight; "dd/mm/yyyy"; "hh:mm:ss".
void AppendDateTime(const DateTimeParts& p, std::string& out);
void AppendDate(const DateTimeParts& p, std::string& out);
void AppendTime(const DateTimeParts& p, std::string& out);

// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.fff]]" (or with "T"), "hh:mm[:ss[.fff]]".
bool ParseIsoDateTime(std::string_view text, DateTimeParts& out);
