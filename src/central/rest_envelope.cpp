#include "central/rest_envelope.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "central/rest_padrao.h"
#include "logging/log.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::central {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

boost::json::array EnvelopeTexto(std::string_view text) {
  std::string value(text);
  if (!value.empty() && value.front() == '{') {
    const size_t open = value.find(":[");
    if (open != std::string::npos) {
      const size_t start = open + 2;
      const size_t close = value.rfind(']');
      std::string inner =
          (close != std::string::npos && close >= start) ? value.substr(start, close - start) : "";
      value = RemoveAspas(inner);
    }
  }
  boost::json::array envelope;
  envelope.emplace_back(boost::json::object{{"result", value}});
  return envelope;
}

boost::json::array EnvelopeResposta(std::string_view body) {
  if (body.empty()) return {};
  boost::system::error_code ec;
  boost::json::value answer = boost::json::parse(body, ec);
  if (ec) return EnvelopeTexto(body);

  const std::string text = boost::json::serialize(answer);
  if (text == "[]" || text == "{}") return {};
  if (answer.is_array()) return answer.as_array();
  if (answer.is_object()) {
    const boost::json::object& obj = answer.as_object();
    if (obj.size() == 1 && obj.begin()->key() == "result" && obj.begin()->value().is_array()) {
      const boost::json::array& result = obj.begin()->value().as_array();
      if (!result.empty() && result.front().is_array()) return result.front().as_array();
      if (!result.empty() && result.front().is_string()) return EnvelopeTexto(text);
    }
    boost::json::array envelope;
    envelope.emplace_back(std::move(answer));
    return envelope;
  }
  return EnvelopeTexto(text);
}

std::string TRestPadrao::GetResult(const boost::json::array& ja) {
  std::string text;
  try {
    if (ja.empty()) return text;
    if (ja.size() > 1) return boost::json::serialize(ja);
    const boost::json::object& element = ja.front().as_object();
    if (element.empty()) throw std::out_of_range("objeto sem membros");
    const auto& first = *element.begin();
    if (first.key() != "result") return boost::json::serialize(ja);
    text = JSONTexto(&first.value());
    if (text.empty()) text = boost::json::serialize(first.value());
  } catch (const std::exception&) {
    // What was built so far (nothing) is the answer.
  }
  return text;
}

bool TRestPadrao::IsValidResponse(const boost::json::array& ja) {
  if (ja.empty()) return false;
  try {
    if (ja.size() > 1 || !ja.front().is_object()) return true;
    const boost::json::object& element = ja.front().as_object();
    if (element.empty()) throw std::out_of_range("objeto sem membros");
    const auto& first = *element.begin();
    const std::string name = AsciiLowerCopy(first.key());
    const std::string value = JSONTexto(&first.value());
    bool valid = true;
    if (name == "erro" || name == "erros" || name == "error") {
      valid = false;
    } else if (first.key() == "result") {
      valid = !value.empty() && !AsciiLowerCopy(value).starts_with("error:");
    }
    if (!valid) GravaLog("Resposta inválida do servidor: (" + value + ")");
    return valid;
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao validar resposta do servidor: ") + e.what());
    return false;
  }
}

}  // namespace velmora::central
