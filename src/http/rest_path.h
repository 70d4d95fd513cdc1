#pragma once
// The REST address layout: /{mount}{ds_context}{rest_context}{Class}/{Method}/{p1}/.../?query
#include <string>
#include <string_view>
#include <vector>

#include "http/request_info.h"

namespace velmora::http {
// "/" + the three parts, each normalised to "name/" (empty parts left out).
std::string RestPrefix(std::string_view mount, std::string_view dsContext,
                       std::string_view restContext);

enum class PathStatus { Ok, NotFound, Malformed };

// Splits the target's path after `prefix` (compared without regard to letter case) on '/',
// then percent-decodes each segment ('+' stays a plus sign). One trailing empty segment is
// dropped. Malformed: an invalid escape, or decoded bytes that are not UTF-8.
PathStatus SplitRestPath(std::string_view target, std::string_view prefix,
                         std::vector<std::string>& segments);

// Decodes the query part of the target into name/value pairs ('+' is a space there, as in
// forms). False when an escape is invalid.
bool ParseQueryString(std::string_view target, std::vector<QueryParam>& out);

// The prefix a verb puts in front of the method name: POST "update", PUT "accept",
// DELETE "cancel", GET "".
std::string_view VerbPrefix(std::string_view verb);

// A method segment written in double quotes names exactly that method: strips the quotes.
bool UnquoteMethod(std::string& method);

// The session name in a Pragma header ("dssession=<id>", among other directives); empty when
// there is none.
std::string_view PragmaSession(std::string_view pragma);

// Basic credentials. No header, or another scheme: empty user and password, true.
// A Basic header that does not decode: false.
bool ParseBasicAuthorization(std::string_view header, std::string& user, std::string& password,
                             bool& present);

}  // namespace velmora::http
