#pragma once
// Functions registered on every SQLite session so that statements written for the ERP read the
// same in both dialects: getdate() (local time "yyyy-mm-dd hh:mm:ss") and the stock total
// UDF_PALVO_ESTOQUE_TOTAL(cod_prod). SQLite has no schemas: the texts call them without "dbo.".
// Also conversao_recusada(message), which fails the statement with the message: the statement
// builders write it for a value SQL Server would refuse to convert (util/sql_builder.h).
#include <string_view>
#include <vector>

struct sqlite3;  // sqlite3.h

namespace velmora::database {

struct SqliteFunctions;

// The statement behind UDF_PALVO_ESTOQUE_TOTAL (the product's code bound to "?").
inline constexpr const char* kSqlEstoqueTotalSQLite =
    "SELECT QTDE_ESTOQUE_LOJA, QTDE_DEPOSITO FROM PRODUTO WHERE COD_PROD = ?";

// Registers the functions; the result must be handed to LiberaFuncoesSQLite before the session
// is closed (it finalizes the statements the functions keep prepared).
SqliteFunctions* RegistraFuncoesSQLite(sqlite3* db);
void LiberaFuncoesSQLite(SqliteFunctions* functions);

// The statements of an SQLite batch text, in order (blank pieces left out; a trigger body's
// inner semicolons do not split it).
std::vector<std::string_view> DivideComandosSQLite(std::string_view sql);

}  // namespace velmora::database
