// `velmora01 check` on the demo installation: every line ok on the installation as prepared
// (with a central service that answers), then each fault planted in turn on a fresh copy, with
// the failing line, its remedy and the count of failures checked.
#include "service/installation_check.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "database/conexao_padrao.h"
#include "database/connection_cache.h"
#include "database/sqlite_connection.h"
#include "service/demo_install.h"
#include "service/secrets.h"
#include "support/context_guard.h"
#include "support/fake_central.h"
#include "support/scoped_temp_folder.h"

using namespace velmora::database;
using namespace velmora::service;

namespace {

namespace fs = std::filesystem;

// Runs VerificaInstalacao on a demo installation built in a temporary folder, with both
// central-service addresses pointing at a fake central. Resultado gathers the lines reported
// through the callback next to the returned count of failures, so tests can compare the two. The
// parameterised suite damages one thing in a fresh installation and expects exactly one failing
// line, which also shows that the other checks do not react to that fault. Prepara has to run
// before Verifica, because it writes the files being checked.
struct Resultado {
  std::vector<LinhaVerificacao> linhas;
  int falhas = 0;

  // Used as the message of failed expectations, so the whole report is visible and not just the
  // line that differed.
  std::string Texto() const {
    std::string t;
    for (const auto& l : linhas) t += TextoLinhaVerificacao(l) + "\n";
    return t;
  }
  // Filters by the `ok` flag of the lines and ignores the `falhas` count, which keeps the two
  // sources independent.
  std::vector<LinhaVerificacao> Falhas() const {
    std::vector<LinhaVerificacao> f;
    for (const auto& l : linhas)
      if (!l.ok) f.push_back(l);
    return f;
  }
};

// Replaces the file unless `acrescenta` is true. Faults that only add a setting must append, or
// they would also wipe the addresses written by Prepara and cause further failures. The stream
// closes on return, so the check reads the finished file.
void Grava(const std::string& caminho, const std::string& texto, bool acrescenta = false) {
  std::ofstream out(caminho, std::ios::binary | (acrescenta ? std::ios::app : std::ios::trunc));
  out << texto;
}

class InstallationCheckTest : public ::testing::Test {
 protected:
  // The service's port has to be free here, otherwise the "porta HTTP" line would fail in tests
  // about something else.
  void SetUp() override { Prepara(FakeCentral::closedPort()); }

  // The demo installation on port `porta`, its central-service addresses on the fake central.
  void Prepara(int porta) {
    // May run twice in one test: a second call on the same folder reuses the databases and
    // accounts and stores the new port.
    demo_ = PreparaDemo(pasta_.str() + "demo", porta, 50);
    // Overwrites the settings file that PreparaDemo left, so both addresses lead to the fake
    // central.
    Grava(demo_.pasta + "Velmora01.ini", "[CONFIG]\nQN_URL=" + central_.funcBase() +
                                             "\nQN_URL_JSON=" + central_.jsonBase() + "\n");
  }

  Resultado Verifica() {
    Resultado r;
    OpcoesVerificacao opcoes;
    opcoes.tempoCentralMs = 10000;
    // The callback copies the lines into `r` while the check is running; the count arrives only
    // when it returns.
    r.falhas =
        VerificaInstalacao([&](const LinhaVerificacao& l) { r.linhas.push_back(l); }, opcoes);
    return r;
  }

  // Members are destroyed in reverse order, so the folder outlives the guard, the fake central and
  // the demo data.
  ScopedTempFolder pasta_;
  ContextGuard guard_;
  FakeCentral central_;
  InstalacaoDemo demo_;
};

TEST_F(InstallationCheckTest, EveryCheckPassesOnTheDemoInstallation) {
  const Resultado r = Verifica();
  EXPECT_EQ(r.falhas, 0) << r.Texto();
  // Each part of the installation has its line.
  for (const char* item :
       {"Velmora01.ini", "registry.ini", "velmora01.secrets", "banco principal",
        "tabelas do serviço", "cópia local da configuração", "banco terminal", "banco caixa",
        "banco do semestre", "PALVO_LOJAS", "loja 1 (12345678000190)", "serviço central (QN_URL)",
        "serviço central (QN_URL_JSON)", "porta HTTP", "relógio"}) {
    // Items are matched by prefix because some carry more text, such as the port number after
    // "porta HTTP".
    const bool achado = std::any_of(r.linhas.begin(), r.linhas.end(), [&](const auto& l) {
      return l.item.rfind(item, 0) == 0 && l.ok;
    });
    EXPECT_TRUE(achado) << item << "\n" << r.Texto();
  }
  // One for each of the two configured addresses, so the ok lines come from real answers.
  EXPECT_EQ(central_.count(), 2u);
}

struct Falha {
  const char* nome;
  std::function<void(const std::string& pasta)> planta;  // on the demo folder
  const char* item;                                      // the failing line's item (prefix)
  const char* texto;                                     // in what it says is wrong
  const char* remedio;                                   // in the remedy
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Falha.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Falha& f, std::ostream* os) { *os << f.nome; }

// Inherits SetUp, so a fault is planted on a new installation and cannot affect the next case.
class InstallationFaultTest : public InstallationCheckTest,
                              public ::testing::WithParamInterface<Falha> {};

TEST_P(InstallationFaultTest, NamesTheFaultAndItsRemedy) {
  const Falha& f = GetParam();
  f.planta(demo_.pasta);
  const Resultado r = Verifica();
  const auto falhas = r.Falhas();
  // A fault that upsets two checks stops here. The size is asserted as well, since falhas[0] is
  // read below.
  ASSERT_EQ(r.falhas, 1) << r.Texto();
  ASSERT_EQ(falhas.size(), 1u) << r.Texto();
  EXPECT_EQ(falhas[0].item.rfind(f.item, 0), 0u) << r.Texto();
  EXPECT_NE(falhas[0].texto.find(f.texto), std::string::npos) << r.Texto();
  EXPECT_NE(falhas[0].remedio.find(f.remedio), std::string::npos) << r.Texto();
  EXPECT_EQ(TextoLinhaVerificacao(falhas[0]).rfind("FALHA  " + falhas[0].item + ": ", 0), 0u);
}

// Holds a TCP port on every interface for the test's length.
struct PortaOcupada {
  boost::asio::io_context io;
  // Port 0 lets the system choose a free port, and Porta() asks the socket which one it got. `io`
  // must stay declared above, because the acceptor is built from it.
  boost::asio::ip::tcp::acceptor aceitador{io, {boost::asio::ip::tcp::v4(), 0}};
  int Porta() const { return aceitador.local_endpoint().port(); }
};

const std::vector<Falha>& Falhas() {
  static const std::vector<Falha> falhas{
      {"MissingSettingsKey",
       [](const std::string& pasta) {
         // Appends a section that has KEYS but no MARKERS; the central addresses above it stay
         // valid.
         Grava(pasta + "Velmora01.ini",
               "[LOCALCONFIG]\nKEYS=AAAAAAAA,BBBBBBBB,CCCCCCCC,DDDDDDDD,EEEEEEEE,FFFFFFFF,"
               "GGGGGGGG,HHHHHHHH,IIIIIIII,JJJJJJJJ,KKKKKKKK,LLLLLLLL\n",
               true);
       },
       "Velmora01.ini [LOCALCONFIG]", "KEYS sem MARKERS", "MARKERS"},
      {"BadRegistryValue",
       [](const std::string& pasta) { Grava(pasta + "registry.ini", "multiloja=TALVEZ\n", true); },
       "registry.ini multiloja", "\"TALVEZ\"", "multiloja=SIM"},
#ifndef _WIN32
      {"SecretsReadableByOthers",
       [](const std::string& pasta) { ::chmod((pasta + kArquivoSegredos).c_str(), 0644); },
       "velmora01.secrets", "acessível a outros", "chmod 600"},
#endif
      {"FallbackPasswordMissing",
       [](const std::string& pasta) {
         const std::string arquivo = pasta + kArquivoSegredos;
         // Loads, clears one password and saves again, so the remaining secrets are intact and
         // only this one is reported.
         SegredosServico s = LeSegredos(arquivo);
         s.senhaReserva.clear();
         GravaSegredos(arquivo, s);
       },
       "velmora01.secrets", "falta a senha de Administrador", "velmora01 secrets --home"},
      {"HalfYearDatabaseMissing",
       [](const std::string& pasta) {
         // The file name is asked of RetornaBancoXML instead of being written here. The cached
         // sessions are dropped before the file is removed, as in the next fault.
         TServerIdentity identidade;
         ServiceLogin login;
         TConexaoPadrao conexao(identidade, login);
         ConnectionCache::Current().Clear();
         fs::remove((pasta + "dados/" + conexao.RetornaBancoXML() + ".db"));
       },
       "banco do semestre", "não encontrado", "o ERP o cria"},
      {"HeadOfficeDatabaseMissing",
       [](const std::string& pasta) {
         // The demo's set-up left idle sessions on it, and Windows removes no open file.
         ConnectionCache::Current().Clear();
         fs::remove((pasta + "dados/" + "BancoPalvoMatriz.db"));
       },
       "banco principal", "não encontrado", "confira o servidor e o banco no registro"},
      {"ServiceTableMissing",
       [](const std::string& pasta) {
         SqliteConnection c;
         c.OpenFile((pasta + "dados/" + "BancoPalvoMatriz.db"), false);
         // The database itself stays reachable, so the failure is about the missing table and not
         // the connection.
         c.ExecuteBatch("DROP TABLE COTACAO_MARCA");
         c.Close();
       },
       "tabelas do serviço", "faltam COTACAO_MARCA", "inicie o serviço uma vez"},
      {"CentralServiceUnreachable",
       [](const std::string& pasta) {
         // The JSON address on a closed port; the other one still answers.
         std::ifstream in(pasta + "Velmora01.ini");
         std::string texto, linha;
         // Copies the file line by line and swaps only the JSON address. "QN_URL=" does not start
         // with "QN_URL_JSON=", so the other address is kept.
         while (std::getline(in, linha))
           texto +=
               (linha.rfind("QN_URL_JSON=", 0) == 0
                    ? "QN_URL_JSON=http://127.0.0.1:" + std::to_string(FakeCentral::closedPort()) +
                          "/"
                    : linha) +
               "\n";
         in.close();
         Grava(pasta + "Velmora01.ini", texto);
       },
       "serviço central (QN_URL_JSON)", "127.0.0.1", "confira a rede"},
  };
  return falhas;
}

// The case names become part of the test names, so `nome` must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Planted, InstallationFaultTest, ::testing::ValuesIn(Falhas()),
                         [](const auto& caso) { return std::string(caso.param.nome); });

// The port the configuration gives, held by a process that is not the service (this one).
TEST_F(InstallationCheckTest, HttpPortHeldByAnotherProcess) {
  // Lives until the test ends, so the port is still taken when Verifica runs. Prepara then writes
  // that port into the stored configuration.
  PortaOcupada ocupada;
  Prepara(ocupada.Porta());
  const Resultado r = Verifica();
  const auto falhas = r.Falhas();
  ASSERT_EQ(r.falhas, 1) << r.Texto();
  ASSERT_EQ(falhas.size(), 1u);
  EXPECT_EQ(falhas[0].item, "porta HTTP " + std::to_string(ocupada.Porta()));
  EXPECT_NE(falhas[0].texto.find("em uso"), std::string::npos) << r.Texto();
#ifndef _WIN32
  EXPECT_NE(falhas[0].texto.find("pid " + std::to_string(::getpid())), std::string::npos)
      << r.Texto();
#endif
  EXPECT_NE(falhas[0].remedio.find("pare o outro programa"), std::string::npos);
}

}  // namespace
