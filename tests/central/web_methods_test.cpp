// The web-method dispatcher through the fake central service: which records a pass answers,
// each command's answer, LIVE's cadence, GETLOG's confinement to the application folder, failing
// records that do not stop the pass, and answers whose post failed sent again without running
// the command again.
#include "central/web_methods.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "central_fixture.h"
#include "core/app_folder.h"
#include "database/conexao_padrao.h"
#include "demo/erp_fixture.h"
#include "util/text_escape.h"
#include "support/platform_skips.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::central;
using namespace velmora::demo;

namespace central_test {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

constexpr const char* kCNPJ = "12345678000190";
constexpr const char* kOutro = "99888777000166";
// The header of every answer but LIVE's, at the fixed clock, as written before escaping.
constexpr const char* kCabecalho =
    "{05/03/2024 08:15:00 | 12345678000190 | Loja D'Ávila | BancoPalvoMatriz | 1711} \r\n";

class ContextoFalso : public ContextoWebMethods {
 public:
  explicit ContextoFalso(TestInstallation& instalacao) : instalacao_(instalacao) {}
  std::string ExecutaComando(const std::string& comando) override {
    comandos.push_back(comando);
    return falha;
  }
  std::vector<std::string> ArquivosReservados() const override { return reservados; }
  TWebSchedule& AgendaWeb() override { return agenda; }
  std::string TextoConfiguracao() override {
    return ::TextoConfiguracao({.identidade = instalacao_,
                                .chaves = instalacao_,
                                .webTempo = agenda.Tempo.load(),
                                .webLiveInterval = agenda.LiveInterval.load(),
                                .webUsarWebMethods = agenda.UsarWebMethods.load()});
  }

  TestInstallation& instalacao_;
  TWebSchedule agenda;
  std::vector<std::string> comandos;
  std::string falha;  // what the next commands answer; empty: they run
  std::vector<std::string> reservados;
};

json::object Registro(int id, const std::string& comando, const std::string& parametros = "",
                      const std::string& cnpj = kCNPJ, const std::string& universal = "F",
                      const std::string& upd = "", const std::string& resposta = "") {
  return {{"id", std::to_string(id)},   {"comando", comando},
          {"parametros", parametros},   {"cnpj", cnpj},
          {"chk_universal", universal}, {"upd_cnpj", upd},
          {"resposta", resposta}};
}

class WebMethodsTest : public CentralTest {
 protected:
  void SetUp() override {
    CentralTest::SetUp();
    // The application folder is a subfolder, so that files beside it lie outside it.
    app_ = folder_ / "app";
    dados_ = (app_ / "dados").string();
    fs::create_directories(dados_);
    SetApplicationFolder(app_.string() + "/");
    SetExecutableName("velmora01");
    instalacao_.NomeFantasia = "Loja D'Ávila";
    instalacao_.Banco = "BancoPalvoMatriz";
    instalacao_.Instancia = "sqlite:" + dados_;
    contexto_.agenda.Tempo = 60;
    contexto_.agenda.LiveInterval = 3600;
    contexto_.agenda.LastVersionPost = FixedNow();  // LIVE not due unless a test says so
    CriaBancoSQLiteERP(dados_, "BancoPalvoMatriz", 1);
    CriaBancoSQLiteERP(dados_, "BancoRemoto", 1);
    std::ofstream(app_ / "registry.ini")
        << "[SOFTWARE\\QN\\Velmora01]\ninstancia=" << instalacao_.Instancia
        << "\nbanco=BancoPalvoMatriz\n";
    ASSERT_TRUE(conexao_.ConectaBancoMatriz());
    ASSERT_NO_THROW(conexao_.ExecutaComandoSQL(
        "create table contador (n integer); insert into contador values (0)"));
    contexto_.reservados = {(app_ / "velmora01.secrets").string()};
  }

  void Lista(const json::array& registros) {
    central_.answer("getwebmethods", Reply::Rows(registros));
  }
  // One pass over `registros`; the answers posted during it.
  std::vector<FakeCentral::Request> Passo(const json::array& registros) {
    Lista(registros);
    central_.clearRequests();
    despacho_.ProcessaWebMethods();
    return central_.requests("postwebmethods");
  }
  // The answer text of one record run alone (as the central service receives it: escaped).
  std::string Resposta(const json::object& registro) {
    const auto posts = Passo({registro});
    return posts.size() == 1 ? posts[0].par(2) : "<" + std::to_string(posts.size()) + " posts>";
  }
  static std::string Escapada(const std::string& corpo) { return EscapaTexto(kCabecalho + corpo); }
  int Contador() {
    const json::array rows = conexao_.GerarJSONTable("select n from contador", true);
    return std::stoi(std::string(rows.at(0).at("n").as_string()));
  }
  std::string Remoto(const std::string& sql, const std::string& extra = "") {
    return R"({"instance":"sqlite:)" + dados_ +
           R"(","database":"BancoRemoto","username":"","password":"","sql":")" + sql + "\"" +
           extra + "}";
  }

  fs::path app_;
  std::string dados_;
  TConexaoPadrao conexao_{instalacao_, instalacao_.login};
  ContextoFalso contexto_{instalacao_};
  TWebMethods despacho_{rest_, conexao_, contexto_};
};

TEST_F(WebMethodsTest, APassAnswersTheRecordsForThisInstallationOnly) {
  const auto posts = Passo({
      Registro(1, "GETCONFIG"), Registro(2, "CONFIGWEB", "20", kOutro),  // another installation
      Registro(3, "CONFIGWEB", "30", kOutro, "T"),                       // every installation
      Registro(4, "EXECSQL", Remoto("select 1"), kOutro, "T"),           // never for all at once
      Registro(5, "EXECSQL_LOCAL", R"({"sql":"select 1"})", kCNPJ, "T"),
      Registro(6, "GETCONFIG", "", kOutro, "T", std::string("111;") + kCNPJ + ";"),  // answered
      Registro(7, "DESCONHECIDO"),  // no handler takes it
  });
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].par(3), "1");
  EXPECT_EQ(posts[1].par(3), "3");
  for (const auto& post : posts) EXPECT_EQ(post.par(1), kCNPJ);
  EXPECT_EQ(contexto_.agenda.Tempo.load(), 30);

  // The universal record once this installation is listed in upd_cnpj: skipped.
  EXPECT_TRUE(
      Passo({Registro(3, "CONFIGWEB", "30", kOutro, "T", std::string(kCNPJ) + ";")}).empty());
  EXPECT_EQ(contexto_.comandos.size(), 0u);
}

TEST_F(WebMethodsTest, EachCommandAnswersItsBody) {
  GravaLog("linha do dia");
  const std::string logDoDia = LeLogData(FixedNow());
  struct Caso {
    const char* comando;
    std::string parametros;
    std::string corpo;
  };
  const Caso casos[] = {
      {"GETCONFIG", "", contexto_.TextoConfiguracao()},  // before CONFIGWEB changes what it shows
      {"CONFIGWEB", "30", "Configweb ajustado para 30 segundos."},
      {"GETLOG", "050324", logDoDia},
      {"GETLOG", "x_velmora01/Logs/202403/050324.log", logDoDia},
      {"GETLOG", "_velmora01\\Logs\\202403\\050324.log", logDoDia},
      {"EXECSQL", Remoto("select 1 as a, 'x' as b", R"(,"json":true)"), R"([{"a":"1","b":"x"}])"},
      {"EXECSQL", Remoto("select 1 as a union all select 2", R"(,"json":"true")"),
       R"([{"a":"1"},{"a":"2"}])"},
      {"EXECSQL", Remoto("select 1 as a union all select 2"), "a=1\r\n\r\na=2\r\n\r\n"},
      {"EXECSQL", Remoto("select null as a, 2 as b", R"(,"addnull":"FALSE","json":true)"),
       R"([{"b":"2"}])"},
      {"EXECSQL", Remoto("create table t (x integer)", R"(,"return":"false","json":true)"), "[]"},
      {"EXECSQL", Remoto("drop table t", R"(,"return":"False")"), ""},
      {"EXECSQL_LOCAL", R"({"sql":"select n from contador","json":true})", R"([{"n":"0"}])"},
      {"EXECSQL_LOCAL", R"({"sql":"select n from contador","tipo":"SELECT"})", "n=0\r\n\r\n"},
      {"EXECSQL_LOCAL", R"({"sql":"update contador set n = n + 1","tipo":"UPDATE"})", ""},
      {"ADMINCOMMAND", "SAVELOG/T", "Comando executado."},
      {"ADMINCOMMAND", "SENDLOG/15/12/24", "Comando executado."},
  };
  int id = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.comando) + " " + c.parametros);
    EXPECT_EQ(Resposta(Registro(++id, c.comando, c.parametros)), Escapada(c.corpo));
  }
  EXPECT_EQ(Contador(), 1);  // the UPDATE ran once
  EXPECT_EQ(contexto_.comandos, (std::vector<std::string>{"SAVELOG_T", "SENDLOG_15/12/24"}));
}

TEST_F(WebMethodsTest, TheHeaderLineTravelsEscaped) {
  EXPECT_EQ(Resposta(Registro(1, "CONFIGWEB", "30")),
            R"({05/03/2024 08:15:00 | 12345678000190 | Loja D\\'Ávila | BancoPalvoMatriz | 1711} )"
            R"(\\r\\nConfigweb ajustado para 30 segundos.)");
}

TEST_F(WebMethodsTest, SqlParametersKeepBackslashesAsWritten) {
  const json::object p =
      LeParametrosSQL(R"({"instance":"SERVIDOR\SQLEXPRESS","sql":"select '\n'"})");
  EXPECT_EQ(p.at("instance").as_string(), "SERVIDOR\\SQLEXPRESS");
  EXPECT_EQ(p.at("sql").as_string(), "select '\\n'");
  for (const char* invalido : {"", "[1]", "\"texto\"", "{\"sql\":"})
    EXPECT_THROW(LeParametrosSQL(invalido), std::runtime_error) << invalido;
}

TEST_F(WebMethodsTest, LiveAnswersOnlyOutsideLiveIntervalAndOnlyARealAnswerCounts) {
  const std::string resposta = std::string("{',cast(now() as char),' | ") + kCNPJ +
                               " | Loja D'Ávila | BancoPalvoMatriz | 1711} Olá, Servidor!";
  const TDateTime recente = FixedNow() - 10.0 / 86400.0;

  contexto_.agenda.LastVersionPost = recente;  // within LiveInterval: not answered
  EXPECT_TRUE(Passo({Registro(1, "LIVE")}).empty());
  EXPECT_EQ(central_.count("updwebmethods"), 0u);

  contexto_.agenda.LastVersionPost = 0;  // first answer: posted as it stands
  auto posts = Passo({Registro(1, "LIVE")});
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].par(2), resposta);
  EXPECT_EQ(contexto_.agenda.LastVersionPost.load(), FixedNow());

  // A later one replaces this installation's line of `resposta`.
  contexto_.agenda.LastVersionPost = 0;
  const std::string linhas =
      std::string("{outra | ") + kOutro + "} Olá\r\n{antiga | " + kCNPJ + "} Olá, Servidor!\r\n";
  EXPECT_TRUE(
      Passo({Registro(1, "LIVE", "", kCNPJ, "F", std::string(kCNPJ) + ";", linhas)}).empty());
  ASSERT_EQ(central_.count("updwebmethods"), 1u);
  const auto upd = central_.last("updwebmethods");
  EXPECT_EQ(upd.par(1), std::string("{antiga | ") + kCNPJ + "} Olá, Servidor!");
  EXPECT_EQ(upd.par(2), resposta);
  EXPECT_EQ(upd.par(3), "1");

  // Not taken: "[]" with a failure status, or an answer other than "[]". LastVersionPost stays.
  for (Reply falha : {Reply::JsonText("[]", 503), Reply::Result("falhou")}) {
    contexto_.agenda.LastVersionPost = 0;
    central_.answerOnce("postwebmethods", falha);
    Passo({Registro(1, "LIVE")});
    EXPECT_EQ(contexto_.agenda.LastVersionPost.load(), 0.0);
  }
}

TEST_F(WebMethodsTest, GetLogServesOnlyFilesBelowTheApplicationFolder) {
  VELMORA_SKIP_ON_WINDOWS("symbolic links need a privilege on Windows");
  std::ofstream(folder_ / "fora.log") << "segredo de fora\n";
  std::ofstream(app_ / "velmora01.secrets") << "[SECRETS]\nLOGIN_KEY=k\n";
  fs::create_directory_symlink(folder_, app_ / "acima");
  fs::create_symlink(folder_ / "fora.log", app_ / "ligacao.log");
  fs::create_symlink(app_ / "velmora01.secrets", app_ / "segredos.log");
  std::ofstream(app_ / "permitido.log") << "dentro\n";

  const std::string recusa =
      Escapada("Erro ao executar webmethod: GETLOG: Arquivo .log não encontrado.");
  const std::string caminhos[] = {
      "_/etc/passwd",
      "_../fora.log",
      "_..\\fora.log",
      "_" + (folder_ / "fora.log").string(),
      "_acima/fora.log",
      "_ligacao.log",
      "_velmora01.secrets",
      "_segredos.log",
      "_./dados/../velmora01.secrets",
      "_C:\\fora.log",
      "_dados",
      "_nao-existe.log",
      "_",
  };
  int id = 0;
  for (const auto& caminho : caminhos)
    EXPECT_EQ(Resposta(Registro(++id, "GETLOG", caminho)), recusa) << caminho;
  EXPECT_EQ(Resposta(Registro(++id, "GETLOG", "_dados/../permitido.log")), Escapada("dentro\r\n"));
}

TEST_F(WebMethodsTest, AFailingRecordIsAnsweredWithItsErrorAndThePassGoesOn) {
  contexto_.falha = "Erro ao enviar log: Arquivo .log não encontrado.";
  struct Caso {
    const char* comando;
    std::string parametros;
    std::string erro;
  } casos[] = {
      {"GETLOG", "010120", "GETLOG: Arquivo .log não encontrado."},
      {"EXECSQL",
       R"({"instance":"sqlite:/nao/existe","database":"X","username":"",)"
       R"("password":"","sql":"select 1"})",
       "EXECSQL: Não foi possível conectar ao banco 'X' da instância 'sqlite:/nao/existe'."},
      {"EXECSQL", "não é JSON", "EXECSQL: Parâmetros inválidos: um objeto JSON era esperado."},
      {"EXECSQL", Remoto("update tabela_ausente set x = 1", R"(,"return":"false")"),
       "EXECSQL: Erro ao executar comando! "},
      {"EXECSQL_LOCAL", R"({"sql":"update tabela_ausente set x = 1","tipo":"UPDATE"})",
       "EXECSQL_LOCAL: Erro ao executar comando! "},
      {"EXECSQL_LOCAL", R"({"sql":"select * from tabela_ausente"})",
       "EXECSQL_LOCAL: Erro ao montar JSONArray: "},
      {"ADMINCOMMAND", "SENDLOG/01/01/20",
       "COMMAND: Erro ao enviar log: Arquivo .log não encontrado."},
      {"CONFIGWEB", "abc", "CONFIGWEB: Intervalo inválido: 'abc'"},
      {"CONFIGWEB", "0", "CONFIGWEB: Intervalo inválido: '0'"},
      {"CONFIGWEB", "-5", "CONFIGWEB: Intervalo inválido: '-5'"},
      {"CONFIGWEB", "12.5", "CONFIGWEB: Intervalo inválido: '12.5'"},
  };
  json::array registros;
  int id = 0;
  for (const auto& c : casos) registros.push_back(Registro(++id, c.comando, c.parametros));
  registros.push_back(Registro(++id, "CONFIGWEB", "45"));

  const auto posts = Passo(registros);
  ASSERT_EQ(posts.size(), registros.size());
  for (size_t i = 0; i < std::size(casos); ++i) {
    const std::string esperado = Escapada("Erro ao executar webmethod: " + casos[i].erro);
    EXPECT_EQ(posts[i].par(2).substr(0, esperado.size()), esperado) << casos[i].parametros;
  }
  EXPECT_EQ(posts.back().par(2), Escapada("Configweb ajustado para 45 segundos."));
  EXPECT_EQ(contexto_.agenda.Tempo.load(), 45);  // the refused intervals never set it
  EXPECT_NE(LogText().find("Erro ao executar webmethod: GETLOG: Arquivo .log não encontrado."),
            std::string::npos);
}

TEST_F(WebMethodsTest, AnAnswerWhosePostFailedIsSentAgainWithoutRunningTheCommandAgain) {
  const json::array registros{
      Registro(1, "EXECSQL_LOCAL", R"({"sql":"update contador set n = n + 1","tipo":"UPDATE"})"),
      Registro(2, "ADMINCOMMAND", "RESTART")};
  central_.answerOnce("postwebmethods", Reply::Text("indisponível", 500));
  central_.answerOnce("postwebmethods", Reply::Error("indisponível"));
  const auto primeiro = Passo(registros);
  ASSERT_EQ(primeiro.size(), 2u);
  EXPECT_NE(LogText().find("Resposta do webmethod 1 não entregue"), std::string::npos);

  const auto segundo = Passo(registros);  // still listed: neither answer was taken
  ASSERT_EQ(segundo.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(segundo[i].par(2), primeiro[i].par(2));
  EXPECT_EQ(Contador(), 1);
  EXPECT_EQ(contexto_.comandos, std::vector<std::string>{"RESTART"});
  EXPECT_EQ(despacho_.Lembradas(), 2u);
}

TEST_F(WebMethodsTest, AdminCommandSplitsOnlyAtTheFirstSlash) {
  struct Caso {
    const char *parametros, *comando;
  } casos[] = {{"SAVELOG/T", "SAVELOG_T"},
               {"SENDLOG/15/12/24", "SENDLOG_15/12/24"},
               {"DROPCLASS/TTirsa", "DROPCLASS_TTirsa"},
               {"RESTART", "RESTART"}};
  for (const auto& c : casos) EXPECT_EQ(ComandoAdministrativo(c.parametros), c.comando);
}

}  // namespace
}  // namespace central_test
