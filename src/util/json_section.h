#pragma once
// One section of a configuration text made of markers each followed by a JSON text, such as
// "[CONFIG]{...}[REST][...]".
#include <boost/json.hpp>
#include <optional>
#include <string_view>

namespace velmora::util {
// kind: "value", "object", "array" or "superarray". Returns the parsed section, or the kind's
// default; std::nullopt stands for "none".
std::optional<boost::json::value> ExtraiJSON(std::string_view source, std::string_view marker,
                                             std::string_view kind);

}  // namespace velmora::util
