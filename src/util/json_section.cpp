// Reading one section of a configuration text made of markers each followed by a JSON text,
// such as "[CONFIG]{...}[REST][...]". Texts stay UTF-8 (there is no ANSI code page here).
#include "util/json_section.h"

namespace velmora::util {

namespace json = boost::json;

namespace {

std::optional<json::value> DefaultOf(std::string_view kind) {
  if (kind == "value") return json::value{};
  if (kind == "object") return json::value(json::object{});
  if (kind == "array" || kind == "superarray") return json::value(json::array{});
  return std::nullopt;
}

// The JSON text that follows the marker, or an empty view when the section has no shape this
// reader knows. An object section ends at its first "}" (no nested objects); an array section at
// its first "]", a super-array at its first "];" (the ";" left out), else at its first "]".
std::string_view SectionPiece(std::string_view rest, std::string_view kind) {
  const size_t brace = rest.find('{');
  const size_t bracket = rest.find('[');
  if (brace != std::string_view::npos && (bracket == std::string_view::npos || bracket > brace)) {
    const size_t close = rest.find('}', brace);
    return close == std::string_view::npos ? std::string_view{}
                                           : rest.substr(brace, close - brace + 1);
  }
  if (bracket == std::string_view::npos) return {};
  size_t close = std::string_view::npos;
  if (kind == "superarray") close = rest.find("];", bracket);
  if (kind == "array" || (kind == "superarray" && close == std::string_view::npos))
    close = rest.find(']', bracket);
  // Objects and plain values behind a "[" are not sections this reader knows.
  return close == std::string_view::npos ? std::string_view{}
                                         : rest.substr(bracket, close - bracket + 1);
}

}  // namespace

std::optional<json::value> ExtraiJSON(std::string_view source, std::string_view marker,
                                      std::string_view kind) {
  std::optional<json::value> result = DefaultOf(kind);
  try {
    const size_t at = source.find(marker);
    if (at == std::string_view::npos) return result;
    const std::string_view piece = SectionPiece(source.substr(at + marker.size()), kind);
    boost::system::error_code ec;
    json::value parsed = piece.empty() ? json::value{} : json::parse(piece, ec);
    if (!piece.empty() && !ec) return parsed;
    // Nothing parsed: a fresh default, and none for a super-array.
    return kind == "superarray" ? std::nullopt : DefaultOf(kind);
  } catch (...) {
    // Only allocation can fail here; the caller gets what was prepared.
    return result;
  }
}

}  // namespace velmora::util
