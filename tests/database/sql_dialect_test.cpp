// Dialect helpers: the aliases that give an SQLite select list SQL Server's member names, and the
// date expressions of SQLite texts compared with date-times as the service stores them.
#include "database/sql_dialect.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "database/database_test.h"
#include "database/sqlite_connection.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

TEST(SqlDialect, AliasPlainColumnsNamesEachPlainReferenceAsWritten) {
  struct Case {
    const char* list;
    const char* expected;
  } cases[] = {
      {"cod_prod", R"(cod_prod as "cod_prod")"},
      {"cod_prod, p.Descricao", R"(cod_prod as "cod_prod", p.Descricao as "Descricao")"},
      {"dbo.produto.cod_prod", R"(dbo.produto.cod_prod as "cod_prod")"},
      {"  cod_prod  ,\tdescricao ", "  cod_prod as \"cod_prod\"  ,\tdescricao as \"descricao\" "},
      {"[cod prod], \"Nome\"\"X\"", R"([cod prod] as "cod prod", "Nome""X" as "Nome""X")"},
      {"DISTINCT cod_depart", R"(DISTINCT cod_depart as "cod_depart")"},
      // Left as written: stars, aliases, expressions, literals, and what cannot be followed.
      {"*", "*"},
      {"p.*, cod_prod", R"(p.*, cod_prod as "cod_prod")"},
      {"cod_prod as codigo, descricao nome", "cod_prod as codigo, descricao nome"},
      {"count(*), max(cod_prod), vlr_preco * 2, 'a,b', 1, null",
       "count(*), max(cod_prod), vlr_preco * 2, 'a,b', 1, null"},
      {"coalesce(a, b), x", R"(coalesce(a, b), x as "x")"},
      {"(select 1 WHERE 1=1) as x", "(select 1 WHERE 1=1) as x"},
      {"cod_prod -- , descricao", "cod_prod -- , descricao"},
      {"a, b)", "a, b)"},
      {"'open, x", "'open, x"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sql_dialect::AliasPlainColumns(c.list), c.expected) << c.list;
}

// SQLite keeps date-times as ISO-8601 text ("yyyy-mm-dd hh:mm:ss", the form the backend binds):
// a window of the last 90 days must hold a row 10 days old and not one 100 days old, and
// getdate() must order with stored values as a date-time does.
TEST_F(DatabaseTest, DateWindowsOnSqliteCompareWithStoredDateTimes) {
  std::filesystem::create_directories(Pasta());
  SqliteConnection c;
  c.OpenFile(Pasta() + "datas.db", true);
  c.ExecuteBatch("CREATE TABLE MOV (ID INT, DATA DATETIME)");
  const TDateTime now = Now();
  for (auto [id, days] : {std::pair{1, -100.0}, {2, -10.0}, {3, -1.0}, {4, 1.0}})
    c.ExecuteBatch("INSERT INTO MOV (ID, DATA) VALUES (:id, :data)",
                   {IntParam("id", id), DateTimeParam("data", now + days)});
  auto ids = [&](const std::string& condition) {
    std::string out;
    auto q = c.OpenQuery("SELECT group_concat(ID, ',') FROM (SELECT ID FROM MOV WHERE " +
                         condition + " ORDER BY ID)");
    if (q->Next()) out = q->DisplayText(0);
    return out;
  };
  EXPECT_EQ(ids("DATA >= " + sql_dialect::DateTimeDaysAgo(SqlDialect::SQLite, 90)), "2,3,4");
  EXPECT_EQ(ids("DATA >= " + sql_dialect::DateTimeDaysAgo(SqlDialect::SQLite, 5)), "3,4");
  EXPECT_EQ(ids("DATA >= " + sql_dialect::Today(SqlDialect::SQLite)), "4");
  EXPECT_EQ(ids("DATA < getdate()"), "1,2,3");
}

}  // namespace
