#pragma once
// The peer's "Cond_Excecao" of a table export, checked against the table's own columns.
#include <string>

#include "database/connection.h"

namespace velmora::operations {
// The condition to write into the export statement ("" for none), as
// util::ValidaCondicaoColunas rebuilds it. Throws std::runtime_error with the refusal
// ("Condição de exceção recusada: ...") for anything else. `tabela` must have passed
// TabelaDoBanco; its columns are read only when there is a condition.
std::string CondicaoExcecao(database::Connection& c, const std::string& tabela,
                            const std::string& excecao);

}  // namespace velmora::operations
