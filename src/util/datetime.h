#pragma once
// Date-time values as the ERP and the apps know them: days since 30 December 1899, with the time
// of day as the fraction; 0 is the empty date-time. Formatting never consults the C/C++ locale.
#include <cstdint>
#include <string>

namespace velmora::util {
using TDateTime = double;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Returns false (and leaves `out` unchanged) when a part is out of range.
bool TryEncodeDateTime(const DateTimeParts& parts, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);  // 0 when invalid
// Values outside 01/01/0001 .. 31/12/9999 (and NaN) decode as the empty date-time.
DateTimeParts DecodeDateTime(TDateTime value);

// "dd/mm/yyyy"
std::string FormatDate(TDateTime value);
// "hh:mm:ss"
std::string FormatTime(TDateTime value);
// "dd/mm/yyyy hh:mm:ss", the time and its space left out at exactly midnight.
std::string FormatDateTimeDisplay(TDateTime value);
// Formats with the tokens yyyy, yy, mm, dd, hh, nn, ss; other characters are copied.
// Used for log stamps ("dd/mm/yy hh:nn:ss") and file names ("yyyymm", "ddmmyy").
std::string FormatDateTimePattern(const std::string& pattern, TDateTime value);
// Parses "dd/mm/yyyy"; false when it is not a valid date in that form.
bool TryParseDate(const std::string& text, TDateTime& out);

}  // namespace velmora::util
