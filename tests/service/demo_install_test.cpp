// The demo folder: created complete on the first run, reused (databases and passwords) on the
// next; and `config import` storing a file as this installation's local copy.
#include "service/demo_install.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/local_config_store.h"
#include "database/dm_conexao.h"
#include "service/installation.h"
#include "service_fixture.h"
#include "support/test_installation.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::app;
using namespace velmora::demo;
using namespace velmora::service;
using namespace velmora::central;
using namespace velmora::http;

namespace {

class DemoInstallTest : public ::testing::Test {
 protected:
  // The stored copy as `CarregarConfiguracaoLocal` reads it at start-up, for the installation's
  // identity as the start reads it (into instalacao_).
  std::optional<boost::json::object> CopiaLocal() {
    TDMConexao conexao{instalacao_, instalacao_.login};
    EXPECT_TRUE(conexao.ConectaBancoMatriz());
    instalacao_.SiglaApp = "S01";
    LeIdentidadeInstalacao(conexao, instalacao_);
    auto cfg = CarregarConfiguracaoLocal(conexao, instalacao_);
    conexao.FechaConexoes();
    return cfg;
  }
  ScopedTempFolder pasta_;
  ContextGuard guard_;
  TestInstallation instalacao_;
};

TEST_F(DemoInstallTest, FirstRunCreatesEverythingSecondRunReusesIt) {
  const std::string dir = pasta_.str() + "demo";
  const InstalacaoDemo d1 = PreparaDemo(dir, 18080, 50);
  EXPECT_FALSE(d1.reutilizada);
  EXPECT_EQ(d1.pasta, dir + "/");
  ASSERT_EQ(d1.contas.size(), 2u);
  EXPECT_EQ(d1.contas[1].papel, "admin");
  for (const char* f : {"dados/BancoPalvoMatriz.db", "dados/PALVO_LOJAS.db", "registry.ini",
                        "Velmora01.ini", "velmora01.secrets", "demo-config.json"})
    EXPECT_TRUE(pasta_.Exists(std::string("demo/") + f)) << f;
#ifndef _WIN32
  // Owner-only (on Windows the application folder's permissions cover them).
  for (const char* f : {"velmora01.secrets", "demo-config.json"}) {
    struct stat st {};
    ::stat((d1.pasta + f).c_str(), &st);
    EXPECT_EQ(st.st_mode & 077, 0u) << f;
  }
#endif
  EXPECT_NE(pasta_.Read("demo/Velmora01.ini").find("QN_URL_JSON=http://127.0.0.1:9/"),
            std::string::npos);

  auto copia = CopiaLocal();
  ASSERT_TRUE(copia.has_value());
  EXPECT_EQ(instalacao_.CNPJ, "12345678000190");
  EXPECT_EQ(copia->at("serverconfig").as_array()[0].at("port").as_int64(), 18080);
  EXPECT_EQ(copia->at("serverroles").as_array()[0].at("password").as_string(),
            d1.contas[0].senha.c_str());

  const std::string exemplos = ExemplosDemo(d1);
  EXPECT_NE(exemplos.find("curl -u app:" + d1.contas[0].senha +
                          " http://localhost:18080/datasnap/rest/TFacadePadrao/EchoString/"),
            std::string::npos);

  // Second run on another port: same databases, same accounts, new port in the copy.
  const InstalacaoDemo d2 = PreparaDemo(dir, 18081, 50);
  EXPECT_TRUE(d2.reutilizada);
  EXPECT_EQ(d2.contas[0].senha, d1.contas[0].senha);
  EXPECT_EQ(d2.contas[1].senha, d1.contas[1].senha);
  EXPECT_EQ(CopiaLocal()->at("serverconfig").as_array()[0].at("port").as_int64(), 18081);
}

TEST_F(DemoInstallTest, ConfigImportChecksTheFileBeforeStoringIt) {
  PreparaDemo(pasta_.str(), 18080, 5);
  const std::string arquivo = pasta_.str() + "outra.json";
  struct Caso {
    const char* texto;
    bool aceito;
  } casos[] = {
      {R"({"serverconfig":[{"port":9999,"hostname":"h"}],"serverroles":[{"rolename":"admin"}]})",
       true},
      {"não é json", false},
      {R"([1])", false},
      {R"({"serverconfig":[],"serverroles":[{}]})", false},
      {R"({"serverconfig":[{"port":1}],"serverroles":[{}]})", false},  // no hostname
      {R"({"serverconfig":[{"port":1,"hostname":"h"}],"serverroles":[]})", false},
  };
  for (const auto& c : casos) {
    pasta_.Write("outra.json", c.texto);
    if (c.aceito) {
      EXPECT_EQ(ImportaConfiguracao(arquivo), "12345678000190");
      EXPECT_EQ(CopiaLocal()->at("serverconfig").as_array()[0].at("port").as_int64(), 9999);
    } else {
      EXPECT_THROW(ImportaConfiguracao(arquivo), std::runtime_error) << c.texto;
      // The previous copy stays.
      EXPECT_EQ(CopiaLocal()->at("serverconfig").as_array()[0].at("port").as_int64(), 9999)
          << c.texto;
    }
  }
}

// `config import` connects as the service does: through the driver that [DATABASE] of
// Velmora01.ini names (here an ODBC head office and a driver that is not installed; the default
// driver would have connected).
class ConfigImportTest : public ServiceFixture {
 protected:
  void TearDown() override {
    instalacao_.Appname.clear();
    ServiceFixture::TearDown();
  }
};

TEST_F(ConfigImportTest, UsesTheDatabaseSettingsOfTheSettingsFile) {
  Registro("[SOFTWARE\\QN\\Velmora01]\ninstancia=sqlite-odbc:" + Pasta() +
           "\nbanco=BancoPalvoMatriz\n");
  folder_.Write(
      "cfg.json",
      R"({"serverconfig":[{"port":9999,"hostname":"h"}],"serverroles":[{"rolename":"admin"}]})");
  const std::string arquivo = folder_.str() + "cfg.json";

  folder_.Write("Velmora01.ini", "[DATABASE]\nSQLITE_ODBC_DRIVER=Driver Inexistente\n");
  EXPECT_THROW(ImportaConfiguracao(arquivo), std::runtime_error);
  EXPECT_TRUE(
      log_.HasPrefix("Erro ao conectar no banco BancoPalvoMatriz: Driver ODBC \"Driver "
                     "Inexistente\" não disponível"))
      << testing::PrintToString(log_.Lines());
}

}  // namespace
