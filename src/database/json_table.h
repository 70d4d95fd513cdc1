#pragma once
// The JSON table result: one object per row, members named after the columns in column order,
// every non-null value a JSON string (numbers and dates included), nulls written as JSON null or
// left out. Texts are pre-escaped with EscapaJSON; float, money, decimal and numeric values are
// written by DecimalSQL.
//
// Two writers with the same result: MontaJSONArray builds a JSON array (for callers that change
// the rows before answering), EscreveJSONTable writes the app reply text straight from the rows
// (what EscreveRespostaJSON would write for the array, without building it).
#include <boost/json.hpp>
#include <string>
#include <string_view>

#include "database/connection.h"

namespace velmora::database {
// Walks the query from its next row to the last. Throws std::runtime_error
// "Erro ao montar JSONArray: <cause>".
boost::json::array MontaJSONArray(Query& query, bool nulo);
// Runs `sql` on the connection and builds the result from all its rows.
boost::json::array MontaJSONArray(Connection& connection, std::string_view sql, bool nulo,
                                  const Params& params = {});

// Appends the reply text of the rows to `out`. Throws as MontaJSONArray; `out` may then hold a
// partial text, which the caller discards.
void EscreveJSONTable(Query& query, bool nulo, std::string& out);
// Writes as EscreveJSONTable, except that the column named exactly `versao` leaves its place,
// any column named exactly `nome` is left out, and each row ends with the member `nome` holding
// the `versao` value's text (the table's own version sent under the name the requester keeps
// apart). Throws as MontaJSONArray, also when the result has no column `versao`. Returns the
// number of rows written.
size_t EscreveJSONTableVersao(Query& query, bool nulo, std::string_view versao,
                              std::string_view nome, std::string& out);
std::string TextoJSONTable(Connection& connection, std::string_view sql, bool nulo,
                           const Params& params = {});

}  // namespace velmora::database
