#pragma once
// Escapes for reply texts (EscapaJSON: the reply writer escapes the plain quotes itself) and for
// texts sent to the central service (EscapaTexto).
#include <string>
#include <string_view>

namespace velmora::util {
std::string EscapaJSON(std::string_view text);
std::string EscapaTexto(std::string_view text);

}  // namespace velmora::util
