// The declared column types of a session's tables, for the statement builders' conversions on
// SQLite (Connection::Destino).
#include <map>

#include "database/connection.h"
#include "database/sql_dialect.h"
#include "util/text.h"

namespace velmora::database {

using namespace velmora::util;

struct Connection::TypeCache {
  int64_t schemaVersion = -1;
  std::map<std::string, TiposTabela> tables;  // by upper-case table name
};

DestinoSQL Connection::Destino() {
  const SqlDialect dialect = Dialect();
  return {dialect, dialect == SqlDialect::SQLite ? this : nullptr};
}

const TiposTabela* Connection::TiposDaTabela(const std::string& tabela) {
  if (tabela.empty() || Dialect() != SqlDialect::SQLite) return nullptr;
  try {
    if (!types_) types_ = std::make_shared<TypeCache>();
    int64_t version = 0;
    {
      auto q = OpenQuery(sql_dialect::kVersaoEsquemaSQLite);
      if (q->Next()) version = q->AsInt64(0);
    }
    if (version != types_->schemaVersion) {
      types_->tables.clear();
      types_->schemaVersion = version;
    }
    const std::string key = UpperText(tabela);
    auto it = types_->tables.find(key);
    if (it != types_->tables.end()) return &it->second;
    TiposTabela tipos;
    {
      auto q = OpenQuery(sql_dialect::kTiposColunasSQLite, {TextParam("tabela", tabela)});
      while (q->Next())
        if (!q->IsNull(1)) tipos.Adiciona(q->AsText(0), ParseSqlColumnType(q->AsText(1)));
    }
    return &types_->tables.emplace(key, std::move(tipos)).first->second;
  } catch (const std::exception&) {
    // Without the types the values go in unchecked, as before; the batch reports its own errors.
    return nullptr;
  }
}

}  // namespace velmora::database
