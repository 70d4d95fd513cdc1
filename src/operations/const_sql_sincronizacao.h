#pragma once
// Statements of the synchronisation between installations (table export by version, the table
// and document imports), in both dialects. Table names that come from a peer are passed here
// already checked against the database's own list of tables and are written quoted.
#include <string>

#include "util/sql_builder.h"

namespace velmora::operations {
namespace const_sql {

// The header check reads the target database's company and bank identity. Each column is
// aliased to its own name so that both servers answer it in this letter case (SQLite would give
// the case the table declares).
inline constexpr const char* kCnpjLoja = "select cnpj as cnpj from loja";
inline constexpr const char* kCodigoBancoIntegrador =
    "select rest_cod_bco as rest_cod_bco from integrador_web";
inline constexpr const char* kRegistroBancoIntegrador =
    "select rest_reg_bco as rest_reg_bco from integrador_web";

// One row (column "n") counting the base tables named :tabela (letter case ignored, as both
// servers compare names).
std::string TabelaExiste(util::SqlDialect dialect);

// The number the receiving database gives each imported consumption / production row.
std::string ProximoConsumoImportado(util::SqlDialect dialect);
std::string ProximaProducaoImportada(util::SqlDialect dialect);

// After a production import: consumption rows that carry a store's production number take the
// head office's number of that production, once (CHK_EXPORTADO marks them done).
std::string RemapeiaConsumoProducao(util::SqlDialect dialect);

// SQL Server: switches identity insert on (off) for the table when it has an identity column;
// `tabelaColchetes` is the bracketed name. A plain batch without parameters, so the switch stays
// with the session for the statements that follow. Empty on SQLite, which takes explicit values
// of an autoincrement key without a switch.
std::string IdentityInsert(util::SqlDialect dialect, const std::string& tabelaColchetes,
                           bool ligado);

// The export's rows: the first `quantidade` rows, every column, with a version rounded to 4
// decimals at or above :versao + 0.001, in version order; `excecao` (when not empty) excludes
// rows as written by the requester.
std::string ExportaLinhas(util::SqlDialect dialect, const std::string& tabelaQuotada,
                          long long quantidade, const std::string& excecao);

// The column definitions of table :tabela. SQL Server: campo, tipo, tipoCompleto, one row per
// column in column order. SQLite: the table info (name, type), which the export turns into the
// same three values.
std::string DefinicoesColunas(util::SqlDialect dialect);

}  // namespace const_sql

}  // namespace velmora::operations
