#pragma once
// The result envelope of a central-service call: how an answer body, or the error text of a
// failed call, becomes the JSON array the caller gets.
#include <boost/json.hpp>
#include <string_view>

namespace velmora::central {
// The envelope of an answer body that arrived: empty for an empty body, "[]" or "{}"; a copy of
// an array; the inner array of {"result":[[...]]}; [object] for other objects; the text form
// for {"result":["text", ...]}, scalars and bodies that are not JSON.
boost::json::array EnvelopeResposta(std::string_view body);

// The text form: [{"result": text}], except that a text beginning with "{" and holding ":["
// is cut to what lies between its first ":[" and its last "]", double quotes removed.
boost::json::array EnvelopeTexto(std::string_view text);

}  // namespace velmora::central
