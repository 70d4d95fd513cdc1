#pragma once
// The writer of the app reply bodies: compact JSON in which strings are written as they are
// (their other escapes were applied by EscapaJSON when the value was read) and only the double
// quote gets a backslash. Control characters, which would make the body invalid JSON, are
// escaped too: TAB, CR and LF (present only in texts that skipped EscapaJSON) as \t, \r, \n and
// every other one as \u00XX.
#include <boost/json.hpp>
#include <string>
#include <string_view>

namespace velmora::util {
std::string EscreveRespostaJSON(const boost::json::value& v);
void EscreveRespostaJSON(const boost::json::value& v, std::string& out);
// Appends one string value ("..." with the reply rules) to out.
void EscreveTextoRespostaJSON(std::string_view text, std::string& out);

}  // namespace velmora::util
