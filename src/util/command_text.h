#pragma once
// Reading the arguments of server commands and administration methods: integers the way the
// platform's integer conversion reads them, and short dates in the process date format.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/datetime.h"

namespace velmora::util {
// Decimal with an optional sign, or hexadecimal after "$" or "0x". A text that is not wholly a
// number gives the value of the digits before the first wrong character (0 when there are none);
// values beyond the 32-bit range are clamped to it.
int32_t LeadingInteger(std::string_view text);
// The same forms, but only a text that is wholly a number counts; false otherwise.
bool TryWholeInteger(std::string_view text, int32_t& out);

// "dd/mm/yy" or "dd/mm/yyyy"; two-digit years fall in the century that puts them no more than
// 50 years before `currentYear` (and less than 50 after it).
// Throws std::runtime_error("'<text>' is not a valid date") otherwise.
TDateTime ParseShortDate(const std::string& text, int currentYear);

// "ddmmyy" -> "dd/mm/yy" (characters 1-2, 3-4, 5-6; a shorter text gives shorter pieces).
std::string SlashedDate(std::string_view ddmmyy);

}  // namespace velmora::util
