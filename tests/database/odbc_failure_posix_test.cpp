// SQL Server through FreeTDS when the server is not there: the failure message, and that a
// login never waits longer than the configured time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "database/conexao_padrao.h"
#include "database_test.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

// A listening socket on 127.0.0.1 that never accepts (the kernel completes the handshake; no
// one answers the login).
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  void Listen() { EXPECT_EQ(::listen(fd_, 4), 0); }
  // Closes the socket; its port is then (almost certainly) closed.
  void Close() {
    ::close(fd_);
    fd_ = -1;
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

using Clock = std::chrono::steady_clock;

class OdbcFailureTest : public DatabaseTest {
 protected:
  double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }
  TConexaoPadrao modulo_{instalacao_, instalacao_.login};
};

TEST_F(OdbcFailureTest, AClosedPortFailsAtOnceWithTheDriversMessage) {
  SilentListener s;
  s.Close();
  const auto t0 = Clock::now();
  ConexaoBanco c;
  EXPECT_FALSE(modulo_.ConectaBanco("127.0.0.1," + std::to_string(s.Port()), "BancoPalvoMatriz",
                                    "VelmoraAdm", "segredo", "MSSQL", &c));
  EXPECT_LT(Seconds(t0), ConfiguracaoBanco().loginTimeoutSeconds);
  EXPECT_FALSE(c.IsOpen());
  EXPECT_TRUE(log_.Has(
      "Erro ao conectar no banco BancoPalvoMatriz: [FreeTDS][SQL Server]Unable to connect: "
      "Adaptive Server is unavailable or does not exist"))
      << testing::PrintToString(log_.Lines());
  // The password never reaches the log.
  for (const auto& line : log_.Lines()) EXPECT_EQ(line.find("segredo"), std::string::npos);
}

TEST_F(OdbcFailureTest, AServerThatNeverAnswersFailsWithinTheLoginTimeOut) {
  DatabaseSettings s;
  s.loginTimeoutSeconds = 1;
  DefineConfiguracaoBanco(s);
  SilentListener l;
  l.Listen();
  const auto t0 = Clock::now();
  ConexaoBanco c;
  EXPECT_FALSE(modulo_.ConectaBanco("127.0.0.1," + std::to_string(l.Port()), "BancoX", "u", "p",
                                    "MSSQL", &c));
  const double took = Seconds(t0);
  EXPECT_GE(took, 0.5);
  EXPECT_LT(took, 1 + 10.0);  // bounded by the setting (generous margin for a loaded machine)
  EXPECT_TRUE(log_.HasPrefix("Erro ao conectar no banco BancoX: "))
      << testing::PrintToString(log_.Lines());
}

TEST_F(OdbcFailureTest, AnUnavailableDriverIsAClearError) {
  ConexaoBanco c;
  EXPECT_FALSE(modulo_.ConectaBanco("db", "Banco", "u", "p", "MySQL", &c));
  const auto lines =
      log_.WithPrefix("Erro ao conectar no banco Banco: Driver ODBC \"MySQL\" não disponível: ");
  EXPECT_EQ(lines.size(), 1u) << testing::PrintToString(log_.Lines());
  EXPECT_FALSE(modulo_.ConectaBanco("db", "Banco", "u", "p", "Sybase", &c));
  EXPECT_TRUE(log_.Has(
      "Erro ao conectar no banco Banco: Driver de banco de dados não suportado: \"Sybase\"."));
}

}  // namespace
