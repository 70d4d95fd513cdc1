#pragma once
// Reading JSON values by kind, escaping texts for replies and for the central service, writing
// dates and numbers for SQL, and the operations on row objects and row arrays.
// A row object is a JSON object of column name and value pairs (member order kept); a row array
// is a JSON array of them. "None" is a null pointer.
#include <boost/json.hpp>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "util/datetime.h"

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

std::string EscapaJSON(std::string_view text);
std::string EscapaTexto(std::string_view text);
std::string DataSQL(TDateTime value);
std::string DataHoraSQL(TDateTime value);
std::string DecimalSQL(double value);
std::string Colchetes(std::string_view identifier);

// Fills `lines` (emptied first) with name=value lines, one empty line after each object.
// Throws std::runtime_error("Erro ao montar StringList: ...") on failure.
bool MontaStringList(const boost::json::array& rows, std::vector<std::string>& lines);

// kind: "value", "object", "array" or "superarray". Returns the parsed section, or the kind's
// default; std::nullopt stands for "none".
std::optional<boost::json::value> ExtraiJSON(std::string_view source, std::string_view marker,
                                             std::string_view kind);

const boost::json::value* BuscaValor(const boost::json::object& obj, std::string_view name);
boost::json::value* BuscaValor(boost::json::object& obj, std::string_view name);
// Removes the first case-insensitive match and returns its pair (name, value).
std::optional<std::pair<std::string, boost::json::value>> RetiraPar(boost::json::object& obj,
                                                                    std::string_view name);
bool RemoveCampo(boost::json::array& rows, std::string_view name);
bool AdicionaCampo(boost::json::array& rows, std::string_view name, std::string_view text);
bool RenomeiaCampo(boost::json::array& rows, std::string_view oldName, std::string_view newName);
const boost::json::object* BuscaObjeto(const boost::json::array& rows, std::string_view name,
                                       std::string_view text);
boost::json::array JSONMensagem(std::string_view name, std::string_view text);

// Case-insensitive comparison of names, upper-casing ASCII and the Latin-1 letters of UTF-8 text.
std::string UpperText(std::string_view text);
bool SameTextCI(std::string_view a, std::string_view b);
