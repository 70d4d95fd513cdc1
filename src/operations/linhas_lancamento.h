#pragma once
// Helpers of the postings that turn the app's rows into document rows: the values the server
// parses out of them and the members it adds.
#include <boost/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "util/sql_builder.h"

namespace velmora::operations {
namespace linhas_lancamento {

// The row at index i as an object; throws when it is not one.
boost::json::object& Linha(boost::json::array& rows, size_t i);

// Member `nome` (exact name) as a whole number; throws "Código de produto inválido: ..." style
// errors with `descricao` when it is missing or not one.
long long InteiroObrigatorio(const boost::json::object& row, std::string_view nome,
                             std::string_view descricao);
// Member `nome` (exact name) as a decimal number: a JSON number, or a text with "." as separator.
double DecimalObrigatorio(const boost::json::object& row, std::string_view nome,
                          std::string_view descricao);
// The same for a value already looked up (null when the member is missing).
double DecimalObrigatorio(const boost::json::value* valor, std::string_view descricao);

// Adds the pair unless the text is empty (such pairs are never added).
void Adiciona(boost::json::object& row, std::string_view nome, std::string_view texto);

// The server's expression columns of a posting. A member of the app with one of these names
// whose text has the shape of an expression "(...)" is refused, so that no text of the app can
// reach the statement as SQL.
void RecusaExpressoesDoApp(const boost::json::object& row, const std::vector<std::string>& colunas);

// Today as the document date: "dd/mm/yyyy" on SQL Server, ISO "yyyy-mm-dd" on SQLite.
std::string DataDocumento(util::SqlDialect dialect);

}  // namespace linhas_lancamento

}  // namespace velmora::operations
