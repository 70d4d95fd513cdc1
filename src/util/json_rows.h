#pragma once
// Operations on row objects and row arrays. A row object is a JSON object of column name and
// value pairs (member order kept); a row array is a JSON array of them. Names are matched
// case-insensitively (SameTextCI).
#include <boost/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::util {
// Fills `lines` (emptied first) with name=value lines, one empty line after each object.
// Throws std::runtime_error("Erro ao montar StringList: ...") on failure.
void MontaStringList(const boost::json::array& rows, std::vector<std::string>& lines);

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

}  // namespace velmora::util
