// Employee login, the generic and catalogue reads with the app's select and filtro, and the
// stock position.
#include <boost/json.hpp>

#include "methods/respostas.h"
#include "operations/consultas.h"
#include "operations/lancamentos_estoque.h"
#include "operations_test.h"
#include "util/json_rows.h"
#include "util/text.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::operations;
using namespace velmora::methods;
using namespace velmora::demo;

namespace json = boost::json;

namespace {

class ReadsTest : public OperationsTest {
 protected:
  json::array Login(const std::string& banco, const std::string& cnpj, const std::string& codFunc,
                    const std::string& senha, RespostaJSON* bruto = nullptr) {
    json::array req;
    req.push_back(
        json::object{{"BANCO", banco}, {"cnpj", cnpj}, {"Cod_Func", codFunc}, {"senha", senha}});
    RespostaJSON r = RespostaLogin(LoginFuncionario(modulo_, req, ""));
    if (bruto) *bruto = r;
    return r ? json::parse(*r).as_array() : json::array{{"no array"}};
  }
};

TEST_F(ReadsTest, LoginCases) {
  struct Caso {
    const char* banco;
    const char* cnpj;
    const char* cod;
    const char* senha;
    size_t linhas;
  } casos[] = {
      {"M", "", "1", "1234", 1},                     // valid
      {"M", "", "1", "12345", 0},                    // wrong password
      {"M", "", "9", "1234", 0},                     // unknown employee
      {"M", "", "3", "3333", 0},                     // inactive employee
      {"", "12.345.678/0001-90", "2", "abcd", 1},    // cnpj with punctuation stands for banco
      {"M", "", "1' or '1'='1", "x' or '1'='1", 0},  // values are bound, never SQL
  };
  for (const Caso& c : casos) {
    json::array r = Login(c.banco, c.cnpj, c.cod, c.senha);
    EXPECT_EQ(r.size(), c.linhas) << c.cod << "/" << c.senha << ": " << json::serialize(r);
  }

  json::array ok = Login("M", "", "1", "1234");
  ASSERT_EQ(ok.size(), 1u);
  const json::object& o = ok[0].as_object();
  EXPECT_EQ(Membro(ok[0], "nome"), "João da Silva");
  EXPECT_EQ(Membro(ok[0], "desc_setor"), "Padaria");
  EXPECT_EQ(Membro(ok[0], "NIVEL_ACESSO"), "1");
  EXPECT_EQ(Membro(ok[0], "FLG_ORIGEM"), "F");
  for (const auto& par : o) EXPECT_FALSE(SameTextCI(par.key(), "senha")) << "password answered";

  // Without a sector the employee still logs in, the sector columns null.
  json::array semSetor = Login("M", "", "4", "4444");
  ASSERT_EQ(semSetor.size(), 1u);
  ASSERT_NE(BuscaValor(semSetor[0].as_object(), "desc_setor"), nullptr);
  EXPECT_TRUE(BuscaValor(semSetor[0].as_object(), "desc_setor")->is_null());
}

TEST_F(ReadsTest, LoginWithoutDatabaseAnswersNoArrayAndAStatementErrorAnErrorReply) {
  RespostaJSON r;
  Login("BancoQueNaoExiste", "", "1", "1234", &r);
  EXPECT_FALSE(r.has_value());

  Executa("DROP TABLE SETOR");
  json::array erro = Login("M", "", "1", "1234");
  ASSERT_EQ(erro.size(), 1u);
  const std::string mensagem = Membro(erro[0], "Erro");
  EXPECT_EQ(mensagem.rfind("Erro ao procurar credenciais no banco: ", 0), 0u) << mensagem;
  EXPECT_TRUE(log_.Has(mensagem));
}

TEST_F(ReadsTest, StatementShapeOfTheCatalogueReads) {
  struct Caso {
    const char* base;
    const char* select;
    const char* filtro;
    const char* sql;
  } casos[] = {
      {"SELECT * FROM PRODUTO WHERE chk_ativo = 'T' ", "cod_prod, descricao", "cod_depart = 3",
       "SELECT cod_prod, descricao FROM PRODUTO WHERE chk_ativo = 'T'  AND cod_depart = 3"},
      {"SELECT * FROM DEPARTAMENTO ", "", "cod_depart = 3",
       "SELECT * FROM DEPARTAMENTO  WHERE cod_depart = 3"},
      {"SELECT * FROM FORNECEDOR left join FORNECEDOR_VENDEDOR on FORNECEDOR.cod_forn = "
       "FORNECEDOR_VENDEDOR.cod_forn ",
       "", "nome like 'M%'",
       "SELECT * FROM FORNECEDOR left join FORNECEDOR_VENDEDOR on FORNECEDOR.cod_forn = "
       "FORNECEDOR_VENDEDOR.cod_forn  WHERE nome like 'M%'"},
      {"SELECT * FROM DEPARTAMENTO ", "(select 1 WHERE 1=1) as x", "cod_depart = 3",
       "SELECT (select 1 WHERE 1=1) as x FROM DEPARTAMENTO  AND cod_depart = 3"},
      {"SELECT * FROM DEPARTAMENTO ", "", "", "SELECT * FROM DEPARTAMENTO "},
  };
  for (const Caso& c : casos) EXPECT_EQ(MontaSQLRegistros(c.base, c.select, c.filtro), c.sql);
}

TEST_F(ReadsTest, CatalogueReadsWithSelectAndFiltro) {
  // Active products only; the app's column list and condition as written.
  json::array produtos = Array(
      RespostaLeitura(BuscarProdutos(modulo_, "M", "cod_prod, descricao", "cod_depart = 3", "")));
  ASSERT_FALSE(produtos.empty());
  for (const auto& p : produtos) {
    EXPECT_EQ(p.as_object().size(), 2u);
    const int cod = std::stoi(Membro(p, "cod_prod"));
    EXPECT_EQ(cod % 3 + 1, 3);
    EXPECT_NE(cod % 10, 0) << "inactive product read";
  }
  EXPECT_EQ(Array(RespostaLeitura(BuscarProdutos(modulo_, "M", "", "", ""))).size(), 27u);

  // Accents and apostrophes come back as stored.
  Executa("INSERT INTO DEPARTAMENTO (COD_DEPART, DESCRICAO) VALUES (9, 'Pão d''água \"fino\"')");
  json::array dep =
      Array(RespostaLeitura(BuscarDepartamentos(modulo_, "M", "", "cod_depart = 9", "")));
  ASSERT_EQ(dep.size(), 1u);
  EXPECT_EQ(Membro(dep[0], "DESCRICAO"), "Pão d'água \"fino\"");

  // The inactive type left out.
  EXPECT_EQ(Array(RespostaLeitura(BuscarTiposEstoque(modulo_, "M", "", "", ""))).size(), 3u);
  EXPECT_EQ(Array(RespostaLeitura(BuscarSubDepartamentos(modulo_, "M", "", "", ""))).size(), 3u);
  EXPECT_EQ(Array(RespostaLeitura(BuscarTiposMovimentacao(modulo_, "M", "", "", ""))).size(), 2u);
  EXPECT_EQ(Array(RespostaLeitura(BuscarTiposMovimentacaoSaida(modulo_, "M", "", "", ""))).size(),
            2u);
  EXPECT_EQ(Array(RespostaLeitura(BuscarTiposPerda(modulo_, "M", "", "", ""))).size(), 2u);
  EXPECT_EQ(Array(RespostaLeitura(BuscarBarrasVinculadas(modulo_, "M", "", "", ""))).size(), 1u);

  // A bad condition: an error reply; no connection: an empty array.
  json::array erro =
      Array(RespostaLeitura(BuscarDepartamentos(modulo_, "M", "", "coluna_inexistente = 1", "")));
  ASSERT_EQ(erro.size(), 1u);
  EXPECT_EQ(Membro(erro[0], "Erro").rfind("Erro ao buscar registros: ", 0), 0u);
  EXPECT_EQ(RespostaLeitura(BuscarProdutos(modulo_, "BancoQueNaoExiste", "", "", "")), "[]");
}

TEST_F(ReadsTest, GenericTableRead) {
  json::array cfg =
      Array(RespostaLeitura(BuscarTabela(modulo_, "M", "configuracao", "estoque", "", "id = 1")));
  ASSERT_EQ(cfg.size(), 1u);
  EXPECT_EQ(Membro(cfg[0], "estoque"), "F");
  // An empty column list is rejected by the database: logged, empty array.
  EXPECT_EQ(RespostaLeitura(BuscarTabela(modulo_, "M", "configuracao", "", "", "")), "[]");
  EXPECT_TRUE(log_.HasPrefix("Erro ao buscar configuracao: "));
}

TEST_F(ReadsTest, StockPosition) {
  json::array r =
      Array(RespostaLeitura(ConsultarPosicaoEstoque(modulo_, "M", "cod_prod <= 7", "")));
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(Membro(r[0], "estoque_total"), "13.5");  // 3.5 in the shop + 10 in the warehouse
  // No stock recorded: the member is left out (nulls are not written here).
  EXPECT_EQ(BuscaValor(r[6].as_object(), "estoque_total"), nullptr);
  EXPECT_NE(BuscaValor(r[6].as_object(), "codigo_barras"), nullptr);

  // nothing asked, nothing run
  EXPECT_EQ(RespostaLeitura(ConsultarPosicaoEstoque(modulo_, "M", "", "")), "[]");

  json::array erro = Array(RespostaLeitura(ConsultarPosicaoEstoque(modulo_, "M", "nada = 1", "")));
  ASSERT_EQ(erro.size(), 1u);
  EXPECT_EQ(
      Membro(erro[0], "Erro")
          .rfind(
              "Erro ao realizar consulta de estoque: Erro ao consultar produto: Erro ao consultar "
              "o estoque: Erro ao montar JSONArray: ",
              0),
      0u)
      << Membro(erro[0], "Erro");

  json::array det =
      Array(RespostaLeitura(ConsultarPosicaoEstoqueDetalhado(modulo_, "M", "1", "2", "")));
  ASSERT_FALSE(det.empty());
  for (const auto& linha : det) EXPECT_LE(std::stoi(Membro(linha, "COD_PROD")), 2);
  // 12 to 0
  EXPECT_EQ(RespostaLeitura(ConsultarPosicaoEstoqueDetalhado(modulo_, "M", "12", "abc", "")), "[]");
}

TEST_F(ReadsTest, ProductLookupByCodeOrBarcode) {
  Executa(
      "INSERT INTO ENTRADA_ESTOQUE (COD_ENTRADA, COD_FORN, COD_LOJA) VALUES (2, 2, 1);"
      "INSERT INTO ITEMS_ENTRADA (COD_ENTRADA, COD_PROD, QUANTIDADE, DATA_ENTRADA) VALUES "
      "(1, 5, 1, '2024-01-01 00:00:00'), (2, 5, 1, '2024-06-01 00:00:00');");
  json::array porBarras =
      Array(RespostaLeitura(ConsultarProduto(modulo_, "M", "7890000000005", "")));
  ASSERT_EQ(porBarras.size(), 1u);
  EXPECT_EQ(Membro(porBarras[0], "cod_prod"), "5");
  EXPECT_EQ(Membro(porBarras[0], "nome_forn"), "Moinho Sul");  // the latest entry's supplier
  EXPECT_EQ(Membro(porBarras[0], "depart_descricao"), "Hortifrúti");

  json::array porCodigo = Array(RespostaLeitura(ConsultarProduto(modulo_, "M", "3", "")));
  ASSERT_EQ(porCodigo.size(), 1u);
  EXPECT_EQ(Membro(porCodigo[0], "descricao"), "Açúcar Cristal 1kg");
  // long: barcode only
  EXPECT_EQ(RespostaLeitura(ConsultarProduto(modulo_, "M", "99999999", "")), "[]");
  EXPECT_EQ(RespostaLeitura(ConsultarProduto(modulo_, "BancoQueNaoExiste", "3", "")), "[]");
}

}  // namespace
