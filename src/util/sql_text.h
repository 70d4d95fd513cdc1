#pragma once
// Texts written into SQL statements: date and number literals, bracketed identifiers.
#include <string>
#include <string_view>

#include "util/datetime.h"

namespace velmora::util {
std::string DataSQL(TDateTime value);      // "yyyy-mm-dd"
std::string DataHoraSQL(TDateTime value);  // "yyyy-mm-dd hh:nn:ss", the date alone at midnight
std::string DecimalSQL(double value);      // FormatFloatWith with a decimal point
std::string Colchetes(std::string_view identifier);  // "[a]]b]" for "a]b"
// A string literal: "'it''s'" for "it's" (the only quoting in the code base; callers put an N
// in front for an nvarchar literal).
std::string LiteralSQL(std::string_view text);
void AppendLiteralSQL(std::string& out, std::string_view text);

}  // namespace velmora::util
