// The member names of every read of the stock-collector app on SQLite are the ones SQL Server
// gives its T-SQL text: a plain column reference keeps the letter case the statement writes
// (SQLite would answer the case the table declares), an alias its alias, "*" the declared names.
// The head office here declares its columns in another letter case than the statements use, so
// an SQLite text without its aliases shows up as a wrong member name.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cctype>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "database/conexao_padrao.h"
#include "database/database_test.h"
#include "database/sql_dialect.h"
#include "database/sqlite_connection.h"
#include "demo/erp_fixture.h"
#include "http/http_server.h"
#include "http/server_hooks.h"
#include "methods/tirsa.h"
#include "operations/const_sql.h"
#include "operations/consultas.h"
#include "support/http_test_client.h"
#include "tirsa_server.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::operations;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::demo;

namespace json = boost::json;

namespace {

enum class LetterCase { Lower, Capitalised };

std::string LetterCaseName(const ::testing::TestParamInfo<LetterCase>& info) {
  return info.param == LetterCase::Lower ? "LowerCase" : "CapitalisedWords";
}
void PrintTo(LetterCase letterCase, std::ostream* os) {
  *os << (letterCase == LetterCase::Lower ? "lower case" : "capitalised words");
}

// "COD_PROD" -> "cod_prod" or "Cod_Prod".
std::string Recase(const std::string& name, LetterCase letterCase) {
  std::string out = name;
  bool wordStart = true;
  for (char& c : out) {
    const bool upper = letterCase == LetterCase::Capitalised && wordStart;
    c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                : std::tolower(static_cast<unsigned char>(c)));
    wordStart = c == '_';
  }
  return out;
}

// The SQLite ERP schema with every column declared in the other letter case.
std::string RecasedSchema(LetterCase letterCase) {
  static const std::regex column(R"(^\t([A-Z][A-Z0-9_]*)( .*)$)");
  std::istringstream in(EsquemaERP(SqlDialect::SQLite));
  std::string out, line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, column) && m[1] != "PRIMARY" && m[1] != "CONSTRAINT")
      line = "\t" + Recase(m[1], letterCase) + m[2].str();
    out += line + "\n";
  }
  return out;
}

std::string Unquoted(std::string name) {
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.erase(0, 1);
  if (name.size() >= 2 && (name.front() == '[' || name.front() == '"'))
    name = name.substr(1, name.size() - 2);
  return name;
}

bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The position of `word` (lower case; matched without regard to case, as a whole word) at
// parenthesis depth 0 of `sql` from `from`, outside quotes; npos when absent.
size_t TopLevelWord(const std::string& sql, const std::string& word, size_t from = 0) {
  int depth = 0;
  for (size_t i = from; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'') {
      i = sql.find('\'', i + 1);
      if (i == std::string::npos) return i;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (depth != 0 || i + word.size() > sql.size()) continue;
    bool same = true;
    for (size_t k = 0; k < word.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(sql[i + k])) == word[k];
    const size_t after = i + word.size();
    if (same && (i == 0 || !WordChar(sql[i - 1])) && (after >= sql.size() || !WordChar(sql[after])))
      return i;
  }
  return std::string::npos;
}

using DeclaredColumnsOf = std::function<std::vector<std::string>(const std::string& table)>;

// The member names SQL Server answers for the first select of `sql`: each item of its list by
// its alias, or by its column as written (the part after the last "."); "*" and "x.*" by the
// declared columns of the table they stand for.
std::vector<std::string> TSqlMemberNames(const std::string& sql,
                                         const DeclaredColumnsOf& declared) {
  const size_t select = TopLevelWord(sql, "select");
  const size_t from = TopLevelWord(sql, "from", select);
  std::string list = sql.substr(select + 6, from - select - 6);
  // Neither the set quantifier nor a row limit names a member.
  static const std::regex prefix(R"(^\s*(?:distinct\s+|all\s+|top\s+\d+\s+)*)", std::regex::icase);
  list = std::regex_replace(list, prefix, "");
  const std::string rest = sql.substr(from + 4);
  std::vector<std::string> items;
  int depth = 0;
  std::string item;
  for (char c : list + ",") {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  std::vector<std::string> names;
  for (const std::string& i : items) {
    const size_t as = TopLevelWord(i, "as");
    if (as != std::string::npos) {
      names.push_back(Unquoted(i.substr(as + 2)));
      continue;
    }
    const std::string text = Unquoted(i);
    if (text.back() == '*') {
      // The table of "x.*" (x its alias or name), or the first table of "*".
      const std::string alias = text.size() > 1 ? text.substr(0, text.size() - 2) : "";
      std::smatch m;
      const std::regex table =
          alias.empty() ? std::regex(R"(^\s*(\w+))")
                        : std::regex(R"((\w+)\s+(?:as\s+)?)" + alias + R"(\b)", std::regex::icase);
      EXPECT_TRUE(std::regex_search(rest, m, table)) << text << " in " << sql;
      for (const std::string& c : declared(m[1])) names.push_back(c);
      continue;
    }
    names.push_back(Unquoted(text.substr(text.rfind('.') + 1)));
  }
  return names;
}

// The procedure's own statement in the T-SQL fixture, for "exec <procedure> ...".
std::string ProcedureBody(const std::string& exec) {
  const std::string name = exec.substr(5, exec.find(' ', 5) - 5);
  const std::string schema = EsquemaERP(SqlDialect::TSql);
  const size_t p = schema.find("CREATE PROCEDURE dbo." + name);
  EXPECT_NE(p, std::string::npos) << name;
  return schema.substr(p);
}

class TirsaMemberNamesTest : public DatabaseTest, public ::testing::WithParamInterface<LetterCase> {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    std::filesystem::create_directories(Pasta());
    db_.OpenFile(Pasta() + "BancoPalvoMatriz.db", true);
    ExecutaScript(db_, RecasedSchema(GetParam()));
    SemeiaBancoERP(db_, 12);
    db_.ExecuteBatch(
        "INSERT INTO INVENTARIO (COD_INV, COD_LOJA, COD_PROD, COD_DEPART, COD_SUB_DEPART, "
        "COD_SECAO, FLG_STATUS, VLR_CUSTO, VLR_CUSTO_TOTAL, ATUALIZADO, DATA, QUANTIDADE, "
        "COD_MOTIVO, COD_ESTOQUE, ID_PRODUTO_MOV, CHK_ESTOQUE) VALUES (1, 1, 1, 1, 1, 1, 'G', 2, "
        "6, '2024-06-01 10:00:00', '2024-06-01 00:00:00', 3, 1, 1, 1, 'T')");
    Registro("[SOFTWARE\\QN\\Velmora01]\ninstancia=" + instalacao_.Instancia +
             "\nbanco=BancoPalvoMatriz\n");
    modulo_.UsaChaves(&instalacao_);

    StartTirsaServer(server_, modulo_);
    app_ = std::make_unique<HttpTestClient>(server_.Port());
  }
  void TearDown() override {
    app_.reset();
    server_.Stop();
    db_.Close();
    modulo_.Resetar_ConexTemp();
    DatabaseTest::TearDown();
  }

  // The columns of `table` as this database declares them.
  std::vector<std::string> DeclaredColumns(const std::string& table) {
    std::vector<std::string> out;
    auto q = db_.OpenQuery("select name from pragma_table_info(:t) order by cid",
                           {TextParam("t", table)});
    while (q->Next()) out.emplace_back(q->AsText(0));
    EXPECT_FALSE(out.empty()) << table;
    return out;
  }

  TConexaoPadrao modulo_{instalacao_, instalacao_.login};
  SqliteConnection db_;
  HttpServer server_;
  std::unique_ptr<HttpTestClient> app_;
};

TEST_P(TirsaMemberNamesTest, EveryReadAnswersTheMembersItsTSqlTextNames) {
  const SqlDialect t = SqlDialect::TSql;
  // The app's column lists are written in another case than the tables declare, with a
  // qualified, a bracketed and an aliased item, and the set quantifier.
  const std::string productColumns =
      "cod_prod, Descricao, PRODUTO.codigo_barras, [vlr_preco], vlr_preco * 2 as dobro";
  struct Read {
    const char* method;
    std::vector<std::string> params;
    std::string body;  // a POST body (the login); empty: GET
    std::string tsql;  // what the method sends to SQL Server for these arguments
  } reads[] = {
      {"func_LoginFunc",
       {},
       R"([{"banco":"M","cod_func":"1","senha":"1234"}])",
       const_sql::LoginFuncionario(t)},
      {"func_GetConfiguracao",
       {"M", "estoque, ID", ""},
       "",
       MontaSQLTabela("configuracao", "estoque, ID", "", t)},
      {"func_GetProdutos",
       {"M", productColumns, "cod_prod = 1"},
       "",
       MontaSQLRegistros(const_sql::kBuscarProdutos, productColumns, "cod_prod = 1", t)},
      {"func_GetProdutos",
       {"M", "", "cod_prod = 1"},
       "",
       MontaSQLRegistros(const_sql::kBuscarProdutos, "", "cod_prod = 1", t)},
      {"func_GetDepartamentos",
       {"M", "cod_depart, descricao", ""},
       "",
       MontaSQLRegistros(const_sql::kBuscarDepartamentos, "cod_depart, descricao", "", t)},
      {"func_GetSubDepartamentos",
       {"M", "cod_depart, cod_subdepart, dsc_subdepart", ""},
       "",
       MontaSQLRegistros(const_sql::kBuscarSubDepartamentos,
                         "cod_depart, cod_subdepart, dsc_subdepart", "", t)},
      {"func_GetTipoEstoque",
       {"M", "distinct cod_tipo_estoque, descricao", ""},
       "",
       MontaSQLRegistros(const_sql::kBuscarTiposEstoque, "distinct cod_tipo_estoque, descricao", "",
                         t)},
      {"func_GetTipoMovimentacao",
       {"M", "cod_tipo_mov, descricao", ""},
       "",
       MontaSQLRegistros(const_sql::kBuscarTiposMovimentacao, "cod_tipo_mov, descricao", "", t)},
      {"func_GetTipoMovimentacaoSaida",
       {"M", "cod_tipo_mov_saida, descricao", ""},
       "",
       MontaSQLRegistros(const_sql::kBuscarTiposMovimentacaoSaida, "cod_tipo_mov_saida, descricao",
                         "", t)},
      {"func_GetTipoPerda",
       {"M", "cod_motivo, descricao", ""},
       "",
       MontaSQLRegistros(const_sql::kBuscarTiposPerda, "cod_motivo, descricao", "", t)},
      {"func_GetBarrasVinculadas",
       {"M", "codigo_barras, cod_prod", ""},
       "",
       MontaSQLRegistros(const_sql::kBuscarBarrasVinculadas, "codigo_barras, cod_prod", "", t)},
      {"func_GetInventario", {"M", "01/06/2024", "1"}, "", const_sql::BuscarInventario(t)},
      {"func_GetPosicaoEstoque",
       {"M", "cod_prod = 1"},
       "",
       const_sql::ConsultarEstoque(t, "cod_prod = 1")},
      {"func_GetPosicaoEstoqueDetalhado",
       {"M", "1", "2"},
       "",
       ProcedureBody(sql_dialect::PosicaoEstoqueProd(t, 1, 2))},
      {"func_ConsultarProduto", {"M", "1"}, "", const_sql::ConsultarProduto(t)},
  };
  for (const Read& read : reads) {
    std::vector<std::string> expected = TSqlMemberNames(
        read.tsql, [this](const std::string& table) { return DeclaredColumns(table); });
    // The login answers every column of the credential row but the password.
    if (std::string(read.method) == "func_LoginFunc")
      std::erase_if(expected,
                    [](const std::string& n) { return Recase(n, LetterCase::Lower) == "senha"; });

    const std::string path = RestPath("TTirsa", read.method, read.params);
    const HttpTestResponse r = read.body.empty() ? app_->Get(path) : app_->Post(path, read.body);
    ASSERT_EQ(r.status, 200) << read.method << ": " << r.error;
    const json::value answer = json::parse(r.body);
    ASSERT_TRUE(answer.is_array()) << read.method << ": " << r.body;
    ASSERT_FALSE(answer.as_array().empty()) << read.method << " answered no row to look at";
    for (const json::value& row : answer.as_array()) {
      std::vector<std::string> members;
      for (const auto& pair : row.as_object()) members.emplace_back(pair.key());
      EXPECT_EQ(members, expected) << read.method << " " << testing::PrintToString(read.params)
                                   << "\n  T-SQL: " << read.tsql;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DeclaredInAnotherCase, TirsaMemberNamesTest,
                         ::testing::Values(LetterCase::Lower, LetterCase::Capitalised),
                         LetterCaseName);

}  // namespace
