// Secrets come from an owner-only file or the environment; the systemd unit runs the executable
// in the foreground on its home folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "service/secrets.h"
#include "service/secrets_command.h"
#include "service/systemd_unit.h"
#include "support/scoped_temp_folder.h"
#include "util/cipher.h"

using namespace velmora::util;
using namespace velmora::logging;
using namespace velmora::service;

namespace {

class SecretsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* v :
         {"VELMORA_LOGIN_PASSWORD_ENC", "VELMORA_LOGIN_KEY", "VELMORA_FALLBACK_PASSWORD"})
      ::unsetenv(v);
  }
  std::string Caminho() const { return pasta_.str() + "velmora01.secrets"; }
  ScopedTempFolder pasta_;
};

TEST_F(SecretsTest, OwnerOnlyFileRoundTripsAndEnvironmentWins) {
  const SegredosServico s{Cifra("Senha#1", "chave9"), "chave9", "reserva"};
  GravaSegredos(Caminho(), s);
  struct stat st {};
  ASSERT_EQ(::stat(Caminho().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const SegredosServico lido = LeSegredos(Caminho());
  EXPECT_EQ(lido.SenhaPrimaria(), "Senha#1");
  EXPECT_EQ(lido.senhaReserva, "reserva");

  ::setenv("VELMORA_FALLBACK_PASSWORD", "do-ambiente", 1);
  EXPECT_EQ(LeSegredos(Caminho()).senhaReserva, "do-ambiente");
  EXPECT_EQ(LeSegredos(Caminho()).SenhaPrimaria(), "Senha#1");
}

TEST_F(SecretsTest, AFileOthersCanReadIsRefused) {
  GravaSegredos(Caminho(), {"x", "y", "z"});
  for (mode_t modo : {mode_t{0640}, mode_t{0604}, mode_t{0660}}) {
    ::chmod(Caminho().c_str(), modo);
    EXPECT_THROW(LeSegredos(Caminho()), std::runtime_error) << std::oct << modo;
  }
}

TEST_F(SecretsTest, NoFileMeansTheEnvironmentAlone) {
  ::setenv("VELMORA_LOGIN_PASSWORD_ENC", Cifra("abc", "k").c_str(), 1);
  ::setenv("VELMORA_LOGIN_KEY", "k", 1);
  const SegredosServico s = LeSegredos(pasta_.str() + "nenhum.secrets");
  EXPECT_EQ(s.SenhaPrimaria(), "abc");
  EXPECT_EQ(s.senhaReserva, "");
}

TEST_F(SecretsTest, SecretsCommandWritesPasswordsThatReadBack) {
  struct Caso {
    const char* entrada;
    const char* primaria;
    const char* reserva;
  } casos[] = {
      {"Senha#1\nreserva\n", "Senha#1", "reserva"},
      {"p@ss w0rd;=x\r\nR es\"erva\r\n", "p@ss w0rd;=x", "R es\"erva"},
      {"'so-a-primaria'x\n", "'so-a-primaria'x", ""},  // no second line: no fallback password
      {"ultima-sem-quebra", "ultima-sem-quebra", ""},
  };
  std::string chaveAnterior;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    std::istringstream in(c.entrada);
    GravaSegredosDaEntrada(in, false, Caminho());
    struct stat st {};
    ASSERT_EQ(::stat(Caminho().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const SegredosServico lido = LeSegredos(Caminho());
    EXPECT_EQ(lido.SenhaPrimaria(), c.primaria);
    EXPECT_EQ(lido.senhaReserva, c.reserva);
    EXPECT_NE(lido.senhaCifrada, c.primaria);
    // The primary password is stored only enciphered, under a new key each time.
    EXPECT_EQ(pasta_.Read("velmora01.secrets").find(c.primaria), std::string::npos);
    EXPECT_NE(lido.chave, chaveAnterior);
    chaveAnterior = lido.chave;
  }
}

TEST_F(SecretsTest, SecretsCommandRefusesPasswordsItCannotStore) {
  struct Caso {
    const char* entrada;
    const char* erro;
  } casos[] = {
      {"", "A senha do login VelmoraAdm não pode ser vazia."},
      {"\nreserva\n", "A senha do login VelmoraAdm não pode ser vazia."},
      {"\r\n", "A senha do login VelmoraAdm não pode ser vazia."},
      {" espaco-na-frente\n", "Senha com espaço ou aspas nas pontas"},
      {"ok\n\"entre aspas\"\n", "Senha com espaço ou aspas nas pontas"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    std::istringstream in(c.entrada);
    try {
      GravaSegredosDaEntrada(in, false, Caminho());
      ADD_FAILURE() << "aceita";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.erro, 0), 0u) << e.what();
    }
    EXPECT_FALSE(pasta_.Exists("velmora01.secrets"));
  }
}

TEST(SystemdUnit, InstallWritesARunUnitAndUninstallRemovesIt) {
  ScopedTempFolder pasta;
  const std::string caminho =
      InstalaUnidade({"/opt/velmora 01/velmora01", "/var/lib/velmora01", "velmora"}, pasta.str());
  EXPECT_EQ(caminho, pasta.str() + "VMR01.service");
  const std::string texto = pasta.Read("VMR01.service");
  EXPECT_NE(texto.find("ExecStart=\"/opt/velmora 01/velmora01\" run --home \"/var/lib/velmora01\""),
            std::string::npos);
  EXPECT_NE(texto.find("User=velmora\n"), std::string::npos);
  EXPECT_NE(texto.find("WorkingDirectory=/var/lib/velmora01\n"), std::string::npos);
  EXPECT_NE(texto.find("WantedBy=multi-user.target"), std::string::npos);
  EXPECT_TRUE(RemoveUnidade(pasta.str()));
  EXPECT_FALSE(pasta.Exists("VMR01.service"));
  EXPECT_FALSE(RemoveUnidade(pasta.str()));
  // A path that would smuggle a directive into the unit is refused.
  EXPECT_THROW(TextoUnidade({"/x\nExecStartPre=/bin/sh", "/h", ""}), std::runtime_error);
}

// The unit confines the service to its application folder; an installation below /home keeps it
// reachable (ProtectHome=yes would hide it and ReadWritePaths= cannot reopen it), and a folder
// name with a space stays one entry of the path list.
TEST(SystemdUnit, HardeningKeepsTheApplicationFolderWritable) {
  struct Caso {
    UnidadeSystemd unidade;
    std::string protectHome, readWrite;
  } casos[] = {
      {{"/usr/bin/velmora01", "/var/lib/velmora01", "velmora01"}, "yes", "/var/lib/velmora01"},
      {{"/usr/bin/velmora01", "/home/loja/velmora", "loja"}, "read-only", "/home/loja/velmora"},
      {{"/root/v/velmora01", "/srv/velmora", ""}, "read-only", "/srv/velmora"},
      {{"/usr/bin/velmora01", "/homes/velmora", ""}, "yes", "/homes/velmora"},
      {{"/usr/bin/velmora01", "/srv/velmora 01", ""}, "yes", "\"/srv/velmora 01\""},
      {{"/usr/bin/velmora01", "/srv/100%", ""}, "yes", "/srv/100%%"},
  };
  for (const Caso& c : casos) {
    const std::string texto = TextoUnidade(c.unidade);
    EXPECT_NE(texto.find("\nProtectHome=" + c.protectHome + "\n"), std::string::npos)
        << c.unidade.home;
    EXPECT_NE(texto.find("\nReadWritePaths=" + c.readWrite + "\n"), std::string::npos)
        << c.unidade.home << "\n"
        << texto;
    for (const char* linha : {"NoNewPrivileges=yes", "ProtectSystem=strict", "PrivateTmp=yes"})
      EXPECT_NE(texto.find(std::string("\n") + linha + "\n"), std::string::npos) << linha;
    // Every directive sits in [Service], before [Install].
    EXPECT_LT(texto.find("ProtectSystem="), texto.find("[Install]"));
  }
}

}  // namespace
