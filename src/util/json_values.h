#pragma once
// Reading one JSON value by kind: as text, integer, decimal number or date-time. "None" is a
// null pointer.
#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/datetime.h"

namespace velmora::util {
enum class TipoValor { tvTexto, tvInteiro, tvDecimal, tvDataHora };

struct ValorJSON {
  TipoValor tipo = TipoValor::tvTexto;
  std::string texto;
  int32_t inteiro = 0;
  double decimal = 0.0;
  TDateTime dataHora = 0.0;
};

std::string RemoveAspas(std::string_view text);

std::string JSONTexto(const boost::json::value* v);
int32_t JSONInteiro(const boost::json::value* v);
double JSONDecimal(const boost::json::value* v);
TDateTime JSONDataHora(const boost::json::value* v);
ValorJSON JSONValor(TipoValor tipo, const boost::json::value* v);

}  // namespace velmora::util
