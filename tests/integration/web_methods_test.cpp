// The web methods against the real server container: ADMINCOMMAND forces the container's
// commands and answers their failures, and GETLOG never serves the service's secrets file.
#include "central/web_methods.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "padrao_fixture.h"
#include "service/secrets.h"
#include "service/web_methods_context.h"
#include "util/datetime.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::http;
using namespace velmora::methods;
using namespace velmora::app;
using namespace velmora::service;

namespace padrao_test {
namespace {

class WebMethodsServerTest : public PadraoServerTest {
 protected:
  void SetUp() override {
    PadraoServerTest::SetUp();
    contexto = std::make_unique<ContextoWebMethodsServico>(*server);
    despacho = std::make_unique<TWebMethods>(rest, conexao, *contexto);
  }
  void TearDown() override {
    despacho.reset();
    contexto.reset();
    PadraoServerTest::TearDown();
  }

  // Runs one record for this installation; the answer as posted (escaped).
  std::string Resposta(int id, const std::string& comando, const std::string& parametros) {
    central.answer("getwebmethods", R::Rows(json::array{json::object{{"id", std::to_string(id)},
                                                                     {"comando", comando},
                                                                     {"parametros", parametros},
                                                                     {"cnpj", instalacao_.CNPJ}}}));
    central.clearRequests();
    despacho->ProcessaWebMethods();
    const auto posts = central.requests("postwebmethods");
    return posts.size() == 1 ? posts[0].par(2) : "<" + std::to_string(posts.size()) + " posts>";
  }
  static bool TerminaCom(const std::string& texto, const std::string& fim) {
    return texto.size() >= fim.size() &&
           texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
  }

  std::unique_ptr<ContextoWebMethodsServico> contexto;
  std::unique_ptr<TWebMethods> despacho;
};

TEST_F(WebMethodsServerTest, AdminCommandRunsTheContainersCommandAndAnswersItsFailure) {
  Configure();
  GravaLog("linha do dia para a central");
  const std::string executado = R"(\\r\\nComando executado.)";

  EXPECT_PRED2(TerminaCom, Resposta(1, "ADMINCOMMAND", "SAVELOG/T"), executado);
  EXPECT_TRUE(server->Switches.Weblog.load());

  EXPECT_PRED2(TerminaCom,
               Resposta(2, "ADMINCOMMAND", "SENDLOG/" + FormatDateTimePattern("dd/mm/yy", Now())),
               executado);
  ASSERT_EQ(central.count("weblogdia"), 1u);
  EXPECT_EQ(central.last("weblogdia").par(3), FormatDateTimePattern("yyyy-mm-dd", Now()));
  EXPECT_FALSE(server->Switches.Weblog.load());

  const std::string falhas[][2] = {
      {"SENDLOG/31/02/24", R"(\\r\\nErro ao executar webmethod: COMMAND: )"},
      {"SENDLOG/01/01/01", R"(\\r\\nErro ao executar webmethod: COMMAND: Erro ao enviar log: )"},
  };
  int id = 10;
  for (const auto& [parametros, inicio] : falhas) {
    const std::string resposta = Resposta(++id, "ADMINCOMMAND", parametros);
    EXPECT_NE(resposta.find(inicio), std::string::npos) << resposta;
    EXPECT_EQ(resposta.find("Comando executado."), std::string::npos) << resposta;
  }
  EXPECT_TRUE(server->DSServer1().Running());
}

TEST_F(WebMethodsServerTest, GetLogNeverServesTheSecretsFile) {
  std::ofstream(CaminhoSegredos()) << "[SECRETS]\nLOGIN_KEY=chave\n";
  std::ofstream(folder.path() / "outro.log") << "permitido\n";
  EXPECT_PRED2(TerminaCom, Resposta(1, "GETLOG", "_velmora01.secrets"),
               R"(\\r\\nErro ao executar webmethod: GETLOG: Arquivo .log não encontrado.)");
  EXPECT_PRED2(TerminaCom, Resposta(2, "GETLOG", "_outro.log"), R"(\\r\\npermitido\\r\\n)");
}

}  // namespace
}  // namespace padrao_test
