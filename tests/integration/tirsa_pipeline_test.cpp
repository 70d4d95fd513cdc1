// TTirsa inside the configured server container: authentication, the request hook's verb
// rewriting and the session's RemoteIP in front of the app's methods.
#include "demo/erp_fixture.h"
#include "methods/tirsa.h"
#include "padrao_fixture.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;
using namespace velmora::demo;

namespace {

using namespace padrao_test;

// Drives the app's calls end to end through the server container: a login, a product read, an
// inventory post and an inherited echo, against a fresh SQLite ERP file. SetUp builds on the base
// fixture's folder and server, so the base SetUp runs first and the base TearDown last.
class TirsaPipelineTest : public PadraoServerTest {
 protected:
  void SetUp() override {
    PadraoServerTest::SetUp();
    pasta_ = folder.str() + "dados/";
    CriaBancoSQLiteERP(pasta_, "BancoPalvoMatriz", 30);
    // The "sqlite:" prefix plus the folder makes the instance; requests then name the database
    // file as banco.
    instalacao_.Instancia = "sqlite:" + pasta_;
    Configure();
    // The operations go through the container's connection module.
    server->DSServer1().Classes().Register(MakeTTirsaClass(*server));
  }
  void TearDown() override {
    // Connections opened by the test are reset while the base fixture is still up.
    conexao.Resetar_ConexTemp();
    server->Switches.ConexaoIP = false;
    PadraoServerTest::TearDown();
  }
  std::string pasta_;
};

TEST_F(TirsaPipelineTest, AppCallsThroughTheContainer) {
  HttpTestClient app = App();
  auto login = app.Post(RestPath("TTirsa", "func_LoginFunc"),
                        R"([{"cnpj":"BancoPalvoMatriz","cod_func":"1","senha":"1234"}])");
  ASSERT_EQ(login.status, 200) << login.body;
  // The login answers a bare array of row objects, without the "result" wrapper.
  ASSERT_EQ(login.body.substr(0, 2), "[{") << login.body;

  server->Switches.ConexaoIP = true;
  auto produtos = app.Get(
      RestPath("TTirsa", "func_GetProdutos", {"BancoPalvoMatriz", "cod_prod", "cod_prod < 4"}));
  ASSERT_EQ(produtos.status, 200);
  // Codes 1, 2 and 3 satisfy cod_prod < 4, hence three rows.
  EXPECT_EQ(produtos.Json().as_array().size(), 3u);
  bool ligado = false;
  // Scans the whole array, so other entries and their order don't matter.
  for (const ConexTemp& s : conexao.ConexTempArray())
    ligado = ligado || s.Chave == "127.0.0.1/BancoPalvoMatriz";
  EXPECT_TRUE(ligado) << "key from the session's RemoteIP and banco";

  auto inv =
      app.Post(RestPath("TTirsa", "func_PostInventario", {"BancoPalvoMatriz"}),
               R"([{"COD_PROD":"1","QUANTIDADE":"2","COD_ESTOQUE":"1","DATA":"01/06/2024"}])");
  EXPECT_EQ(Result(inv), "777");

  // Inherited from TFacadePadrao.
  EXPECT_EQ(Result(app.Get(RestPath("TTirsa", "EchoString", {"ONLINE"}))), "ONLINE");
}

}  // namespace
