#include "operations/condicao_excecao.h"

#include <stdexcept>
#include <vector>

#include "operations/const_sql_sincronizacao.h"
#include "util/sql_condition.h"
#include "util/text.h"

namespace velmora::operations {

using namespace velmora::database;

std::string CondicaoExcecao(Connection& c, const std::string& tabela, const std::string& excecao) {
  if (util::Trim(excecao, " \t\r\n").empty()) return {};
  // The statement that describes the table's columns for the structure part: the name comes
  // first on both dialects (pragma_table_info on SQLite, sys.columns on SQL Server).
  std::vector<std::string> colunas;
  {
    auto q = c.OpenQuery(const_sql::DefinicoesColunas(c.Dialect()), {TextParam("tabela", tabela)});
    while (q->Next()) colunas.emplace_back(q->AsText(0));
  }
  util::CondicaoColunas r = util::ValidaCondicaoColunas(c.Dialect(), excecao, colunas);
  if (!r.aceita) throw std::runtime_error(r.erro);
  return std::move(r.sql);
}

}  // namespace velmora::operations
