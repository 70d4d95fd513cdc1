#pragma once
// The service's own tables in the head-office database: the local configuration copy and the
// quotation tables. Three scripts per dialect, held as lists of lines; each creates what is
// missing and never drops or changes what exists.
#include <string>
#include <vector>

#include "util/sql_builder.h"

namespace velmora::database {
// CFG_SERVICO and CFG_SERVICO_DISPOSITIVO.
std::vector<std::string> ScriptEstruturaServico(util::SqlDialect dialect);
// COTACAO_NOTA, COTACAO_ITEM, COTACAO_MARCA, COTACAO_PRODUTO_INFO, COTACAO_ITEM_MARCA,
// COTACAO_ITEM_FORNECEDOR and FORNECEDOR_VENDEDOR, in this order.
std::vector<std::string> ScriptCreateTables(util::SqlDialect dialect);
// The four columns added to existing tables. SQLite cannot test for a column inside a script,
// so its list is empty and the columns come from CamposServico.
std::vector<std::string> ScriptCreateFields(util::SqlDialect dialect);

struct CampoServico {
  std::string tabela;
  std::string coluna;
  std::string tipo;
};
// The columns of ScriptCreateFields, in its order.
const std::vector<CampoServico>& CamposServico();

// SQLite: one row when column :coluna of table :tabela exists (names compared without case), and
// the statement that adds a missing one.
inline constexpr const char* kColunaExisteSQLite =
    "SELECT 1 FROM pragma_table_info(:tabela) WHERE name = :coluna COLLATE NOCASE";
std::string AdicionaColunaSQLite(const CampoServico& campo);

// The tables the scripts above create, in their order.
const std::vector<std::string>& TabelasServico();
// A statement that fails unless table `tabela` (and, when given, its column `coluna`) exists,
// and reads no row; both dialects. The names come from the lists above, never from outside.
std::string SqlExisteTabelaServico(const std::string& tabela, const std::string& coluna = {});

// The lines joined with line breaks, as one batch.
std::string JuntaLinhas(const std::vector<std::string>& lines);

}  // namespace velmora::database
