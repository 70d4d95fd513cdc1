#pragma once
// Statements of the database layer that differ between SQL Server and SQLite, kept together.
// Each connection reports its dialect (Connection::Dialect); callers pick the text for it.
// Texts that read the same in both dialects are given once.
#include <string>

#include "util/sql_builder.h"

namespace sql_dialect {

// The multi-store catalogue (database PALVO_LOJAS, table loja).
inline constexpr const char* kLojaPorId =
    "select instancia, nome_banco from loja where id = :id";
inline constexpr const char* kLojaPorCnpj =
    "select instancia, nome_banco from loja where cnpj = :cnpj";
// ID of the active store whose database name or CNPJ is :banco.
std::string MultilojaId(bool forcarEmpresaReal);

// The stock position per product and stock type for the products ini..fin: the ERP's procedure
// on SQL Server, the same query written out on SQLite (which has no procedures).
std::string PosicaoEstoqueProd(SqlDialect dialect, int codProdIni, int codProdFin);

// The stock total of a product: "dbo.UDF_PALVO_ESTOQUE_TOTAL(<arg>)" on SQL Server, without the
// schema on SQLite.
std::string EstoqueTotal(SqlDialect dialect, const std::string& argument);

}  // namespace sql_dialect
