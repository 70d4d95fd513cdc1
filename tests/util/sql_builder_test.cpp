// Row objects to SQL write statements: the exact T-SQL texts, the error texts, and the SQLite
// rendering run against an in-memory database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

#include "util/sql_builder.h"

using namespace velmora::util;

namespace json = boost::json;

namespace {

// The text must hold a JSON array. Its elements are not checked, so a test can pass a row that is
// not an object through to the generators.
json::array Rows(const char* text) { return json::parse(text).as_array(); }

using Keys = std::vector<std::string>;

// One row with the three things the literals must handle: a number held as text, an apostrophe and
// a null.
const char* const kWorkedRow = R"([{"COD":"7","NOME":"Caixa d'agua","OBS":null}])";

// For texts with exactly one row. If nothing was generated it returns an empty string, so the
// caller's comparison fails instead of reading past the end of the vector.
std::string Insert(const char* rows, const Keys& keys, const ColunasExpressao& expr = {},
                   SqlDialect dialect = SqlDialect::TSql) {
  std::vector<std::string> sql;
  GerarSQLInsert(Rows(rows), "T", keys, sql, expr, dialect);
  EXPECT_EQ(sql.size(), 1u);
  return sql.empty() ? std::string() : sql[0];
}

// As Insert, with the columns to leave out of the set list.
std::string Update(const char* rows, const Keys& keys, const Keys& excluded = {},
                   const ColunasExpressao& expr = {}, SqlDialect dialect = SqlDialect::TSql) {
  std::vector<std::string> sql;
  GerarSQLUpdate(Rows(rows), "T", keys, excluded, sql, expr, dialect);
  EXPECT_EQ(sql.size(), 1u);
  return sql.empty() ? std::string() : sql[0];
}

// As Update, but the excluded columns still appear in the insert part of the statement.
std::string Upsert(const char* rows, const Keys& keys, const Keys& excluded = {},
                   const ColunasExpressao& expr = {}, SqlDialect dialect = SqlDialect::TSql) {
  std::vector<std::string> sql;
  GerarSQLUpsert(Rows(rows), "T", keys, excluded, sql, expr, dialect);
  EXPECT_EQ(sql.size(), 1u);
  return sql.empty() ? std::string() : sql[0];
}

// The texts are compared to the last space, including the leading and trailing ones of the update.
// Apostrophes are doubled, a JSON null is written without quotes, and the key column is in the
// insert list but not in the set list.
TEST(GerarSQL, WorkedShapes) {
  EXPECT_EQ(Insert(kWorkedRow, {"COD"}),
            "if not exists (select 1 from [T] where [COD] = '7') insert into [T] ([COD], [NOME], "
            "[OBS]) Values ('7', 'Caixa d''agua', null)");
  EXPECT_EQ(Update(kWorkedRow, {"COD"}),
            " update [T] set [NOME]='Caixa d''agua', [OBS]=null where [COD] = '7' ");
  EXPECT_EQ(Upsert(kWorkedRow, {"COD"}),
            "if not exists (select 1 from [T] where [COD] = '7')    insert into [T] ([COD], "
            "[NOME], [OBS]) Values ('7', 'Caixa d''agua', null) else    update [T] set "
            "[NOME]='Caixa d''agua', [OBS]=null where [COD] = '7' ");
}

// Without keys there is no condition at all: the insert loses its guard, the update applies to the
// whole table, and the upsert is reduced to a plain insert. Excluded names match in any letter
// case, as "nome" does for NOME.
TEST(GerarSQL, WithoutKeysOrSetList) {
  EXPECT_EQ(Insert(kWorkedRow, {}),
            "insert into [T] ([COD], [NOME], [OBS]) Values ('7', 'Caixa d''agua', null)");
  EXPECT_EQ(Update(kWorkedRow, {}),
            " update [T] set [COD]='7', [NOME]='Caixa d''agua', [OBS]=null ");
  EXPECT_EQ(Upsert(kWorkedRow, {}),
            "insert into [T] ([COD], [NOME], [OBS]) Values ('7', 'Caixa d''agua', null) ");
  // Every column a key or excluded: the upsert has no update part.
  EXPECT_EQ(Upsert(kWorkedRow, {"COD"}, {"nome", "OBS"}),
            "if not exists (select 1 from [T] where [COD] = '7')    insert into [T] ([COD], "
            "[NOME], [OBS]) Values ('7', 'Caixa d''agua', null) ");
  // A row without pairs gives empty lists; the database rejects such a statement.
  EXPECT_EQ(Insert("[{}]", {}), "insert into [T] () Values ()");
  EXPECT_EQ(Update("[{}]", {}), " update [T] set  ");
}

// "= null" is never true in SQL, so a null key needs its own test. The trailing space of "is null
// " is what gives the two spaces before "and" in the expected text. The key "b" finds the value of
// column B but is written as [b].
TEST(GerarSQL, KeyConditions) {
  // A null or missing key is tested with "is null"; keys are written as the key list has them.
  EXPECT_EQ(Update(R"([{"A":null,"B":5,"C":"x"}])", {"A", "b"}),
            " update [T] set [C]='x' where [A] is null  and [b] = '5' ");
  EXPECT_EQ(Update(R"([{"C":"x"}])", {"A"}), " update [T] set [C]='x' where [A] is null  ");
  // "cod" finds COD in spite of the letter case; K is missing from the row and is treated as null.
  EXPECT_EQ(Insert(R"([{"COD":"7"}])", {"cod", "K"}),
            "if not exists (select 1 from [T] where [cod] = '7' and [K] is null ) insert into "
            "[T] ([COD]) Values ('7')");
}

// Apart from JSON null, values are written as quoted texts whatever their JSON type, and the
// database converts them. Numbers are written in full digits with a point, so 1e20 becomes a 1 and
// twenty zeros and not 1E20. An apostrophe is doubled, which keeps the rest of the text inside the
// literal. An object gives an empty text.
TEST(GerarSQL, ValueLiterals) {
  struct Case {
    const char* row;
    const char* values;  // the Values (...) part of a plain insert
  } const cases[] = {
      {R"([{"A":"null"}])", "''"},  // the text "null" is an empty text, not SQL null
      {R"([{"A":null}])", "null"},
      {R"([{"A":""}])", "''"},
      {R"([{"A":12.5}])", "'12.5'"},  // a JSON number keeps its decimal point
      {R"([{"A":-0.0000001}])", "'-0.0000001'"},
      {R"([{"A":1e20}])", "'100000000000000000000'"},
      {R"([{"A":"12.5"}])", "'12.5'"},  // a text keeps its point
      {R"([{"A":12}])", "'12'"},
      {R"([{"A":true}])", "'true'"},
      {R"([{"A":"'; drop table T; --"}])", "'''; drop table T; --'"},
      {R"([{"A":{"x":1}}])", "''"},
      {R"~([{"A":"(select 1)"}])~", "'(select 1)'"},  // no expression columns
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Without keys the statement has no guard, so only the literal differs between the cases.
    EXPECT_EQ(Insert(c.row, {}), std::string("insert into [T] ([A]) Values (") + c.values + ")");
  }
}

// A value is written bare only when its column is allowed as an expression and the text both
// starts with "(" and ends with ")". P and Q have just one of the two parentheses, so they stay
// quoted even when listed.
TEST(GerarSQL, ExpressionColumns) {
  const char* row =
      R"~([{"COD_CONSUMO":"(select isnull(max(cod_consumo),0)+1 from consumo)",)~"
      R"~("OBS":"(select isnull(max(cod_consumo),0)+1 from consumo)","P":"(abc","Q":"abc)"}])~";
  const std::string quoted = "'(select isnull(max(cod_consumo),0)+1 from consumo)'";
  const std::string bare = "(select isnull(max(cod_consumo),0)+1 from consumo)";
  const std::string cols = "insert into [T] ([COD_CONSUMO], [OBS], [P], [Q]) Values (";

  // OBS holds the same text as COD_CONSUMO but is not in the list, so it stays a literal. The list
  // matches in any letter case.
  EXPECT_EQ(Insert(row, {}, ColunasExpressao::Lista({"cod_consumo", "P", "Q"})),
            cols + bare + ", " + quoted + ", '(abc', 'abc)')");
  EXPECT_EQ(Insert(row, {}, ColunasExpressao::Nenhuma()),
            cols + quoted + ", " + quoted + ", '(abc', 'abc)')");
  // With Todas the parentheses alone decide, so OBS becomes an expression too.
  EXPECT_EQ(Insert(row, {}, ColunasExpressao::Todas()),
            cols + bare + ", " + bare + ", '(abc', 'abc)')");
  // Also in the key condition and the set list.
  EXPECT_EQ(Update(R"~([{"K":"(1)","V":"(2)"}])~", {"K"}, {}, ColunasExpressao::Todas()),
            " update [T] set [V]=(2) where [K] = (1) ");
}

// A new row gets ID_REQUISICAO = '9', while an existing row keeps the value it has.
TEST(GerarSQL, ExcludedColumnsStayInTheInsertPart) {
  EXPECT_EQ(
      Upsert(R"([{"ID_ITEM":"3","ID_REQUISICAO":"9","QTD":"2"}])", {"ID_ITEM"}, {"id_requisicao"}),
      "if not exists (select 1 from [T] where [ID_ITEM] = '3')    insert into [T] "
      "([ID_ITEM], [ID_REQUISICAO], [QTD]) Values ('3', '9', '2') else    update [T] set "
      "[QTD]='2' where [ID_ITEM] = '3' ");
}

// Inside a bracketed T-SQL name a closing bracket is written twice, so A]B becomes [A]]B]. The
// rule applies to the table, the column list and the key condition alike.
TEST(GerarSQL, BracketsInNames) {
  std::vector<std::string> sql;
  GerarSQLInsert(Rows(R"([{"A]B":"1"}])"), "Tab]X", {"A]B"}, sql);
  ASSERT_EQ(sql.size(), 1u);
  EXPECT_EQ(sql[0],
            "if not exists (select 1 from [Tab]]X] where [A]]B] = '1') insert into [Tab]]X] "
            "([A]]B]) Values ('1')");
}

TEST(GerarSQL, RowsAppendInOrderAndEmptyArrayAddsNothing) {
  // The generators append to the vector and do not clear it, so a caller can collect statements
  // for several tables in one list.
  std::vector<std::string> sql{"existente"};
  EXPECT_NO_THROW(GerarSQLInsert(json::array{}, "T", {"A"}, sql));
  EXPECT_NO_THROW(GerarSQLUpdate(json::array{}, "T", {"A"}, {}, sql));
  EXPECT_NO_THROW(GerarSQLUpsert(json::array{}, "T", {"A"}, {}, sql));
  ASSERT_EQ(sql.size(), 1u);
  EXPECT_NO_THROW(GerarSQLInsert(Rows(R"([{"A":"1"},{"A":"2"}])"), "T", {}, sql));
  const std::vector<std::string> expected{"existente", "insert into [T] ([A]) Values ('1')",
                                          "insert into [T] ([A]) Values ('2')"};
  EXPECT_EQ(sql, expected);
  // Each statement ends with a line break, the last one too, and an empty list gives an empty
  // text.
  EXPECT_EQ(JuntaSQL(sql),
            "existente\r\ninsert into [T] ([A]) Values ('1')\r\ninsert into [T] ([A]) Values "
            "('2')\r\n");
  EXPECT_EQ(JuntaSQL({}), "");
}

// The message counts elements from 1 and shows the table name as it is written in T-SQL brackets.
// The upsert case runs with the SQLite dialect and still expects the bracketed form.
TEST(GerarSQL, ErrorTexts) {
  const json::array rows = Rows(R"([{"A":"1"},"não é objeto",{"A":"3"}])");
  struct Case {
    const char* mode;
    // The lambdas capture nothing, so they convert to this plain function pointer and one loop can
    // run the three generators.
    void (*run)(const json::array&, std::vector<std::string>&);
  } const cases[] = {
      {"INSERT", [](const json::array& r,
                    std::vector<std::string>& s) { GerarSQLInsert(r, "Ta]b", {"A"}, s); }},
      {"UPDATE", [](const json::array& r,
                    std::vector<std::string>& s) { GerarSQLUpdate(r, "Ta]b", {"A"}, {}, s); }},
      {"UPSERT",
       [](const json::array& r, std::vector<std::string>& s) {
         GerarSQLUpsert(r, "Ta]b", {"A"}, {}, s, {}, SqlDialect::SQLite);
       }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> sql;
    try {
      c.run(rows, sql);
      // Reached only if the generator did not throw.
      ADD_FAILURE() << c.mode << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Erro ao gerar SQL de ") + c.mode +
                                           " na tabela [Ta]]b]: o elemento 2 não é um objeto JSON");
    }
    // The error is raised at the second row, so the third is never written, and a caller that
    // catches it still holds the statement made before it.
    EXPECT_EQ(sql.size(), 1u) << c.mode;  // the first row's statement stays
  }
}

TEST(GerarSQLSQLite, TypedColumnsTakeTheValueSqlServerStoresOrFailTheStatement) {
  // Answers with the same types for any table name. It hands out a pointer to its own member, so
  // it must outlive the generator calls that use it.
  struct Fonte : FonteTiposColunas {
    TiposTabela tipos;
    const TiposTabela* TiposDaTabela(const std::string&) override { return &tipos; }
  } fonte;
  // The type is registered as "cod" but applies to the column COD: names match in any letter case.
  fonte.tipos.Adiciona("cod", ParseSqlColumnType("INT"));
  // Three decimals are kept, so 1.23456 is rounded to 1.235 before it is written.
  fonte.tipos.Adiciona("QTD", ParseSqlColumnType("DECIMAL(18,3)"));
  fonte.tipos.Adiciona("NOME", ParseSqlColumnType("VARCHAR(20)"));
  const json::array rows =
      json::parse(
          R"([{"COD":" 7 ","QTD":1.23456,"NOME":"1,5"},{"COD":"7","QTD":"abc","NOME":"x"}])")
          .as_array();
  std::vector<std::string> sqlite, tsql;
  GerarSQLInsert(rows, "T", {"COD"}, sqlite, {}, DestinoSQL(SqlDialect::SQLite, &fonte));
  GerarSQLInsert(rows, "T", {"COD"}, tsql, {}, DestinoSQL(SqlDialect::TSql, &fonte));
  ASSERT_EQ(sqlite.size(), 2u);
  // " 7 " becomes 7 for an INT column, in the key condition as well as in the value list;
  // otherwise the guard would compare with a different text than the one stored. The comma in NOME
  // stays, because that column is text.
  EXPECT_EQ(sqlite[0],
            "insert into [T] ([COD], [QTD], [NOME]) select '7', '1.235', '1,5' where not exists "
            "(select 1 from [T] where [COD] = '7');");
  // "abc" has no decimal value, so a call to conversao_recusada carrying the conversion message
  // takes the place of the literal. The other columns are written as usual.
  EXPECT_EQ(sqlite[1],
            "insert into [T] ([COD], [QTD], [NOME]) select '7', conversao_recusada('Error "
            "converting data type varchar to numeric.'), 'x' where not exists (select 1 from [T] "
            "where [COD] = '7');");
  // SQL Server converts the literals itself.
  EXPECT_EQ(tsql[1],
            "if not exists (select 1 from [T] where [COD] = '7') insert into [T] ([COD], [QTD], "
            "[NOME]) Values ('7', 'abc', 'x')");
}

// SQLite has no "if" statement, so the guard moves into the where clause of an insert from a
// select, and the upsert becomes an update followed by that guarded insert. A row that exists is
// updated and makes the guard false; a missing one is passed over by the update and then inserted.
// The semicolons separate the statements when several run as one text.
TEST(GerarSQLSQLite, StatementTexts) {
  EXPECT_EQ(Insert(kWorkedRow, {"COD"}, {}, SqlDialect::SQLite),
            "insert into [T] ([COD], [NOME], [OBS]) select '7', 'Caixa d''agua', null where not "
            "exists (select 1 from [T] where [COD] = '7');");
  EXPECT_EQ(Insert(kWorkedRow, {}, {}, SqlDialect::SQLite),
            "insert into [T] ([COD], [NOME], [OBS]) Values ('7', 'Caixa d''agua', null);");
  EXPECT_EQ(Update(kWorkedRow, {"COD"}, {}, {}, SqlDialect::SQLite),
            " update [T] set [NOME]='Caixa d''agua', [OBS]=null where [COD] = '7' ;");
  EXPECT_EQ(Upsert(kWorkedRow, {"COD"}, {}, {}, SqlDialect::SQLite),
            "update [T] set [NOME]='Caixa d''agua', [OBS]=null where [COD] = '7'; insert into [T] "
            "([COD], [NOME], [OBS]) select '7', 'Caixa d''agua', null where not exists (select 1 "
            "from [T] where [COD] = '7');");
  EXPECT_EQ(Upsert(kWorkedRow, {"COD"}, {"NOME", "OBS"}, {}, SqlDialect::SQLite),
            "insert into [T] ([COD], [NOME], [OBS]) select '7', 'Caixa d''agua', null where not "
            "exists (select 1 from [T] where [COD] = '7');");
  EXPECT_EQ(Upsert(kWorkedRow, {}, {}, {}, SqlDialect::SQLite),
            "insert into [T] ([COD], [NOME], [OBS]) Values ('7', 'Caixa d''agua', null);");
  // SQLite brackets have no escape: a name holding "]" takes the double-quoted form.
  std::vector<std::string> sql;
  // Only names that hold "]" change form, so C stays in brackets. A double quote inside a quoted
  // name is doubled. The key keeps the spelling of the key list, "a]b", although the row has A]B.
  GerarSQLInsert(Rows(R"([{"A]B":"1","C":"2"}])"), "Ta]b\"c", {"a]b"}, sql, {}, SqlDialect::SQLite);
  ASSERT_EQ(sql.size(), 1u);
  EXPECT_EQ(sql[0],
            "insert into \"Ta]b\"\"c\" (\"A]B\", [C]) select '1', '2' where not exists (select 1 "
            "from \"Ta]b\"\"c\" where \"a]b\" = '1');");
}

// An in-memory SQLite database that runs statement batches as the service would.
class SQLiteBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    // There is no primary key or unique index, so only the conditions in the generated statements
    // can prevent duplicate rows. The column types convert the quoted literals on storage: '1'
    // becomes 1 in an integer column and 1.0 in a real one.
    Exec("create table PRODUTO (COD integer, LOJA integer, NOME text, QTD real, NUM integer)");
  }
  // The in-memory database disappears with its connection, so each test starts with an empty
  // table.
  void TearDown() override { sqlite3_close(db_); }

  // sqlite3_exec runs the statements in the text one after another and stops at the first that
  // fails. The message is allocated by SQLite and has to be released with sqlite3_free, which
  // accepts null when there was no error.
  void Exec(const std::string& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << "\n" << sql;
    sqlite3_free(err);
  }

  void Run(const std::vector<std::string>& sql) { Exec(JuntaSQL(sql)); }

  // The rows as "COD|LOJA|NOME|QTD|NUM" lines in COD order, nulls as "~".
  std::vector<std::string> Table(const char* table = "PRODUTO") {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    // The name is put between double quotes as it is, so a caller whose table name holds a double
    // quote has to pass it doubled.
    const std::string q = std::string("select * from \"") + table + "\" order by 1, 2";
    EXPECT_EQ(sqlite3_prepare_v2(db_, q.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string line;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i) line += '|';
        // SQLite returns a null pointer for an SQL null, which keeps it distinct from an empty
        // text.
        const auto* t = sqlite3_column_text(st, i);
        line += t ? reinterpret_cast<const char*>(t) : "~";
      }
      out.push_back(line);
    }
    // The statement must be finalized before TearDown, because sqlite3_close refuses to close a
    // connection that still has open statements.
    sqlite3_finalize(st);
    return out;
  }

  sqlite3* db_ = nullptr;
};

TEST_F(SQLiteBatch, InsertTwiceKeepsOneRow) {
  const json::array rows = Rows(R"([{"COD":"1","LOJA":"1","NOME":"Caixa d'agua","QTD":"2.5"},
                                    {"COD":"2","LOJA":"1","NOME":"Cano","QTD":null}])");
  // The second round runs the same statements on a filled table; the guard finds both keys and
  // adds nothing.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> sql;
    GerarSQLInsert(rows, "PRODUTO", {"COD", "LOJA"}, sql, {}, SqlDialect::SQLite);
    Run(sql);
  }
  const std::vector<std::string> expected{"1|1|Caixa d'agua|2.5|~", "2|1|Cano|~|~"};
  EXPECT_EQ(Table(), expected);
}

// LOJA is a key but is missing from the row, so it is stored as null and tested with "is null".
// Written as "= null" the guard would never find the row, and the second round would add it again.
TEST_F(SQLiteBatch, MissingKeyIsMatchedAsNull) {
  const json::array rows = Rows(R"([{"COD":"5","NOME":"sem loja"}])");
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> sql;
    GerarSQLInsert(rows, "PRODUTO", {"COD", "LOJA"}, sql, {}, SqlDialect::SQLite);
    Run(sql);
  }
  EXPECT_EQ(Table(), std::vector<std::string>{"5|~|sem loja|~|~"});
}

TEST_F(SQLiteBatch, UpdateAndUpsert) {
  std::vector<std::string> sql;
  // The table is empty, so the update part changes nothing and the insert part adds the row. The
  // key "cod" matches the column COD.
  GerarSQLUpsert(Rows(R"([{"COD":"1","NOME":"novo","QTD":"1"}])"), "PRODUTO", {"cod"}, {}, sql, {},
                 SqlDialect::SQLite);
  Run(sql);
  EXPECT_EQ(Table(), std::vector<std::string>{"1|~|novo|1.0|~"});

  // The generators append, so without this the earlier statements would run a second time.
  sql.clear();
  // Row 1 exists and is updated without QTD, which stays at 1.0 instead of becoming 3; row 2 is
  // new and has no QTD, hence the null.
  GerarSQLUpsert(Rows(R"([{"COD":"1","NOME":"O'Brien","QTD":"3"},{"COD":"2","NOME":"dois"}])"),
                 "PRODUTO", {"COD"}, {"qtd"}, sql, {}, SqlDialect::SQLite);
  Run(sql);
  const std::vector<std::string> upserted{"1|~|O'Brien|1.0|~", "2|~|dois|~|~"};
  EXPECT_EQ(Table(), upserted);  // QTD is excluded from the update of row 1

  sql.clear();
  // A null in the row overwrites the stored NOME, whereas a column that is absent from the row
  // would be left as it is.
  GerarSQLUpdate(Rows(R"([{"COD":"2","NOME":null,"QTD":"7.25"}])"), "PRODUTO", {"COD"}, {}, sql, {},
                 SqlDialect::SQLite);
  Run(sql);
  const std::vector<std::string> updated{"1|~|O'Brien|1.0|~", "2|~|~|7.25|~"};
  EXPECT_EQ(Table(), updated);
}

TEST_F(SQLiteBatch, ExpressionColumnsNumberNewRows) {
  // The expression is evaluated when its statement runs, so each insert sees the rows added before
  // it: COD 10 gets 0 + 1 = 1 and COD 11 gets 1 + 1 = 2.
  const char* expr = "(select ifnull(max(NUM),0)+1 from PRODUTO)";
  json::array rows;
  for (const char* cod : {"10", "11", "10"})
    rows.push_back(json::object{{"COD", cod}, {"NUM", expr}});
  std::vector<std::string> sql;
  // COD is the key and NUM is excluded, so there is no update part. The second row with COD 10
  // finds the first one and changes nothing, which leaves its number at 1.
  GerarSQLUpsert(rows, "PRODUTO", {"COD"}, {"NUM"}, sql, ColunasExpressao::Lista({"num"}),
                 SqlDialect::SQLite);
  Run(sql);
  const std::vector<std::string> expected{"10|~|~|~|1", "11|~|~|~|2"};
  EXPECT_EQ(Table(), expected);
}

TEST_F(SQLiteBatch, NamesWithBracketsAndQuotes) {
  // In SQL the doubled quote stands for a single one, so the table is named Tab]X"Y.
  Exec(R"(create table "Tab]X""Y" ("A]B" text, "C" text))");
  std::vector<std::string> sql;
  GerarSQLUpsert(Rows(R"([{"A]B":"1","C":"x"}])"), "Tab]X\"Y", {"A]B"}, {}, sql, {},
                 SqlDialect::SQLite);
  // Added to the same vector, so one batch inserts row 1, then updates it to "y" and inserts row
  // 2.
  GerarSQLUpsert(Rows(R"([{"A]B":"1","C":"y"},{"A]B":"2","C":"z"}])"), "Tab]X\"Y", {"A]B"}, {}, sql,
                 {}, SqlDialect::SQLite);
  Run(sql);
  const std::vector<std::string> expected{"1|y", "2|z"};
  EXPECT_EQ(Table("Tab]X\"\"Y"), expected);
}

}  // namespace

// A piece of the rows gets the statements the whole list gets for those rows, in both dialects
// and every mode, and a failing row is named by its place in the whole list.
TEST(GerarSQL, APieceOfTheRowsIsWrittenAsInTheWholeList) {
  const json::array rows =
      Rows(R"([{"COD":"1","N":"a"},{"COD":"2","N":"b"},{"COD":"3","N":null},{"COD":"4","N":"d"}])");
  const Keys keys{"COD"};
  // With COD as the key and N excluded, the set list of the update is empty. That is enough here,
  // as the texts are only compared and never run.
  const Keys excluded{"N"};
  for (const SqlDialect d : {SqlDialect::TSql, SqlDialect::SQLite})
    for (const ModoSQL modo : {ModoSQL::Insert, ModoSQL::Update, ModoSQL::Upsert}) {
      std::vector<std::string> todos, parte;
      if (modo == ModoSQL::Insert) GerarSQLInsert(rows, "T", keys, todos, {}, d);
      if (modo == ModoSQL::Update) GerarSQLUpdate(rows, "T", keys, excluded, todos, {}, d);
      if (modo == ModoSQL::Upsert) GerarSQLUpsert(rows, "T", keys, excluded, todos, {}, d);
      // The range counts from 0 and leaves out its end: 1 to 3 means the second and third rows.
      GerarSQLParte(modo, rows, 1, 3, "T", keys, excluded, parte, {}, d);
      EXPECT_EQ(parte, std::vector<std::string>(todos.begin() + 1, todos.begin() + 3));
      parte.clear();
      // An end beyond the last row is cut to the size of the array, so 3 to 10 gives only the
      // fourth row.
      GerarSQLParte(modo, rows, 3, 10, "T", keys, excluded, parte, {}, d);
      EXPECT_EQ(parte, std::vector<std::string>(todos.begin() + 3, todos.end()));
    }
  const json::array bad = Rows(R"([{"COD":"1"},{"COD":"2"},3])");
  std::vector<std::string> sql;
  try {
    // The piece starts at the failing row, but the message says element 3, its place in the whole
    // list counted from 1, and not element 1 of the piece.
    GerarSQLParte(ModoSQL::Insert, bad, 2, 3, "T", keys, {}, sql);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "Erro ao gerar SQL de INSERT na tabela [T]: o elemento 3 não é um objeto JSON");
  }
}
