#pragma once
// Values from outside (addresses, URLs, parameters, account names, headers, bodies) as they go
// into a log line. A log line must be one line of valid UTF-8 that nobody outside can make look
// like another line of the service: control characters are written as escapes and invalid
// UTF-8 as U+FFFD. Backslashes are kept as they are (paths stay readable), so escaping an
// escaped text again changes nothing.
#include <string>
#include <string_view>

namespace velmora::logging {
// Control characters as "\r", "\n", "\t" or "\xNN" (the other C0 controls and DEL); the C1
// controls and the Unicode line and paragraph separators as "\u0085", "\u2028", "\u2029";
// invalid UTF-8 as U+FFFD (one for the longest valid start of each bad sequence).
std::string EscapeLogValue(std::string_view text);
// True when EscapeLogValue would change the text.
bool NeedsLogEscape(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, everything else unchanged
// (line breaks included): for texts read back from log files that other writers may have made.
std::string ValidUtf8(std::string_view text);

}  // namespace velmora::logging
