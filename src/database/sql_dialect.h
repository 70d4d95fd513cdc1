#pragma once
// Statements of the database layer that differ between SQL Server and SQLite, kept together.
// Each connection reports its dialect (Connection::Dialect); callers pick the text for it.
// Texts that read the same in both dialects are given once.
#include <string>
#include <string_view>

#include "util/sql_builder.h"

namespace velmora::database {
namespace sql_dialect {

// Sent to every SQL Server session when it connects and when it is reset: the texts write dates
// as "dd/mm/yyyy", which SQL Server otherwise reads by the login's language.
inline constexpr const char* kSqlServerDateFormat = "SET DATEFORMAT dmy";

// The declared column types of a table (SQLite only: SQL Server converts values itself), and the
// schema's version, which tells when the types read before may have changed.
inline constexpr const char* kTiposColunasSQLite =
    "select name, type from pragma_table_info(:tabela)";
inline constexpr const char* kVersaoEsquemaSQLite = "pragma schema_version";

// The multi-store catalogue (database PALVO_LOJAS, table loja). The columns are aliased to their
// own names: SQLite would answer them in the case the table declares, SQL Server as written.
inline constexpr const char* kLojaPorId =
    "select instancia as instancia, nome_banco as nome_banco from loja where id = :id";
inline constexpr const char* kLojaPorCnpj =
    "select instancia as instancia, nome_banco as nome_banco from loja where cnpj = :cnpj";
// Every store of the catalogue (the installation check connects each).
inline constexpr const char* kLojasCatalogo =
    "select id as id, cnpj as cnpj, instancia as instancia, nome_banco as nome_banco from loja "
    "order by id";
// ID of the active store whose database name or CNPJ is :banco.
std::string MultilojaId(bool forcarEmpresaReal);

// The stock position per product and stock type for the products ini..fin: the ERP's procedure
// on SQL Server, the same query written out on SQLite (which has no procedures).
std::string PosicaoEstoqueProd(util::SqlDialect dialect, int codProdIni, int codProdFin);

// The stock total of a product: "dbo.UDF_PALVO_ESTOQUE_TOTAL(<arg>)" on SQL Server, without the
// schema on SQLite.
std::string EstoqueTotal(util::SqlDialect dialect, const std::string& argument);

// Date expressions for statements that compare with "now". SQLite stores date-times as ISO-8601
// text, so T-SQL arithmetic on getdate() ("getdate() - 90", "cast(getdate() as date)") would run
// there as arithmetic on a text and give a number; SQLite's own date functions are used instead.
// The local date-time `days` days before now:
// "(getdate() - 90)" / "datetime('now','localtime','-90 days')".
std::string DateTimeDaysAgo(util::SqlDialect dialect, int days);
// Today's date without time: "cast(getdate() as date)" / "date('now','localtime')".
std::string Today(util::SqlDialect dialect);

// SQL Server names a result column that is a plain column reference as the statement writes it
// ("i.quantidade" -> "quantidade"); SQLite names it as the table declares it ("QUANTIDADE").
// Gives an SQLite select list (such as the one an app sends) in which every plain column
// reference without an alias gets the alias SQL Server would give it, so both backends answer the
// same member names: "cod_prod, p.Descricao, count(*) n, t.*" ->
// "cod_prod as \"cod_prod\", p.Descricao as \"Descricao\", count(*) n, t.*". Anything else (stars,
// expressions, items with an alias, an unbalanced text) is left as written.
std::string AliasPlainColumns(std::string_view selectList);

}  // namespace sql_dialect

}  // namespace velmora::database
