#pragma once
// Table export by version: another installation fetches the rows of a table whose version
// (ID_VERSAO) is above the highest it holds, a page at a time, optionally with the table's
// column definitions.
#include <boost/json.hpp>
#include <string>

#include "operations/operacao.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::operations {
// The page as JSON text ("[]" for none), or a Falha without a motivo on every handled failure
// (SemConexao, or the reason logged; the peer's answer is then []). Throws when the request's
// first element is missing or not an object. The rows are written straight from the query, so
// memory beyond the answer text does not grow with the page size.
ResultadoLeitura ExportarTabela(database::TConexaoPadrao& modulo,
                                const boost::json::array& jsonReq);

}  // namespace velmora::operations
