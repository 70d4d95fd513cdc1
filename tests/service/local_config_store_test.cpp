// The local configuration copy: its record form, the round trip through CFG_SERVICO, and the
// reasons a stored copy is refused.
#include "app/local_config_store.h"

#include "database/dm_conexao.h"
#include "service_fixture.h"
#include "util/base64.h"
#include "util/cipher.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::app;
using namespace velmora::demo;

namespace {

// Covers the configuration copy kept in CFG_SERVICO. SalvarConfiguracaoLocal writes the encoded
// configuration to CREG and a date record to DREG; CarregarConfiguracaoLocal decodes them and
// gives the object back only if the CNPJ, the validity and the content hold. Neither throws in the
// failures tested here: a refused load returns empty and a failed save keeps the old row, with the
// reason in the log. Hoje sets the date that validity is counted from. The last test works on the
// key table alone, without a database.
boost::json::object Configuracao() {
  return boost::json::parse(R"({"serverconfig":[{"port":8080,"context":"datasnap/",)"
                            R"("restcontext":"rest/","hostname":"localhost",)"
                            R"("SOptions":"[CONFIG]{\"LogExtenso\":\"SIM\"}"}],)"
                            R"("serverroles":[{"rolename":"admin","username":"adm",)"
                            R"("password":"s3nha","flg_cripto":"N"}]})")
      .as_object();
}

class LocalConfigStoreTest : public ServiceFixture {
 protected:
  // The connection must be open before the structure is checked through it. If the assertion
  // fails, GoogleTest skips the test body but still calls TearDown.
  void SetUp() override {
    ServiceFixture::SetUp();
    ASSERT_TRUE(conexao_.ConectaBancoMatriz());
    conexao_.VerificarEstruturaServico();
  }
  // Undoes SetUp in reverse: the connections close before the base fixture is taken down.
  void TearDown() override {
    conexao_.FechaConexoes();
    ServiceFixture::TearDown();
  }

  int Linhas() {
    // The count comes back as a JSON string, hence the conversion.
    return std::stoi(conexao_.GerarJSONTable("select count(*) as N from CFG_SERVICO", true)[0]
                         .as_object()
                         .at("N")
                         .as_string()
                         .c_str());
  }
  // The alias V gives the value a fixed key whichever column is asked for. Reads the first row, so
  // a copy must have been saved before.
  std::string Coluna(const char* coluna) {
    return std::string(
        conexao_.GerarJSONTable(std::string("select ") + coluna + " as V from CFG_SERVICO", true)[0]
            .as_object()
            .at("V")
            .as_string());
  }

  // Built from the base fixture's `instalacao_`, which already exists because base classes are
  // constructed first.
  TDMConexao conexao_{instalacao_, instalacao_.login};
};

TEST_F(LocalConfigStoreTest, SavedCopyLoadsBackEqualAndOnlyThroughTheKeyTable) {
  Hoje(2026, 12, 3);
  SalvarConfiguracaoLocal(conexao_, instalacao_, Configuracao());
  const auto lida = CarregarConfiguracaoLocal(conexao_, instalacao_);
  ASSERT_TRUE(lida.has_value());
  EXPECT_EQ(*lida, Configuracao());

  // Neither the roles nor the CNPJ are readable in the stored record.
  const std::string creg = Coluna("CREG");
  // The search for the same password in the decoded text below shows that this check could have
  // found it.
  EXPECT_EQ(creg.find("s3nha"), std::string::npos);
  const std::string plano = DecodificaRegistroLocal(creg, ChavesConfiguracaoLocalPadrao());
  // The decoded record is the 14-digit CNPJ followed directly by the JSON, with no separator.
  EXPECT_EQ(plano.substr(0, 14), "12345678000190");
  EXPECT_NE(plano.find("s3nha"), std::string::npos);
  // The date record: dd/mm/yyyy, validity, CNPJ; key by the day of the month.
  EXPECT_EQ(DecodificaRegistroLocal(Coluna("DREG"), ChavesConfiguracaoLocalPadrao()),
            "03/12/202615"
            "12345678000190");
}

TEST_F(LocalConfigStoreTest, TwoSavesKeepOneRowWithTheLatestCopy) {
  Hoje(2026, 12, 1);
  SalvarConfiguracaoLocal(conexao_, instalacao_, Configuracao());
  auto outra = Configuracao();
  // Makes the second copy differ from the first, so loading it proves that the row was replaced;
  // one row alone would not show which save won.
  outra["serverroles"] = boost::json::array{};
  SalvarConfiguracaoLocal(conexao_, instalacao_, outra);
  EXPECT_EQ(Linhas(), 1);
  EXPECT_EQ(*CarregarConfiguracaoLocal(conexao_, instalacao_), outra);
}

TEST_F(LocalConfigStoreTest, CopyIsValidOnTheSaveDayAndFifteenDaysAfter) {
  Hoje(2026, 12, 1);
  SalvarConfiguracaoLocal(conexao_, instalacao_, Configuracao());
  // Saved on the 1st with a validity of 15 days: the 16th is the last day accepted, and the 17th
  // is refused.
  Hoje(2026, 12, 16);
  EXPECT_TRUE(CarregarConfiguracaoLocal(conexao_, instalacao_).has_value());
  Hoje(2026, 12, 17);
  EXPECT_FALSE(CarregarConfiguracaoLocal(conexao_, instalacao_).has_value());
  EXPECT_TRUE(log_.Has("Erro ao buscar configurações locais: Configurações expiradas."));
}

TEST_F(LocalConfigStoreTest, RefusedCopiesAreLoggedAndLeaveNothing) {
  Hoje(2026, 12, 5);
  // No row at all.
  EXPECT_FALSE(CarregarConfiguracaoLocal(conexao_, instalacao_).has_value());
  EXPECT_TRUE(log_.Has("Erro ao buscar configurações locais: Configurações não encontradas."));

  SalvarConfiguracaoLocal(conexao_, instalacao_, Configuracao());
  // A database copied from another installation, and a CNPJ that is not 14 digits long.
  for (const char* cnpj : {"98765432000110", "1234567800019", ""}) {
    // Emptied on each turn, or the same message from the previous CNPJ would satisfy the check.
    log_.Clear();
    // Only the installation's identity changes; the record still holds 12345678000190. The
    // 13-digit value is a prefix of it, so comparing just that many characters would wrongly
    // accept the copy.
    instalacao_.CNPJ = cnpj;
    EXPECT_FALSE(CarregarConfiguracaoLocal(conexao_, instalacao_).has_value()) << cnpj;
    EXPECT_TRUE(log_.Has("Erro ao buscar configurações locais: Configurações de outro CNPJ."))
        << cnpj;
  }
  // Put back so that the refusals below come from the record's content and not from the CNPJ.
  instalacao_.CNPJ = "12345678000190";

  // A marker outside the table: the first decoded character is not one of the twelve.
  const std::string semMarca = CodificaBase64("a" + Cifra("12345678000190{}", "Vq7Lm2Xa"), false);
  // Replaces CREG alone. DREG keeps the date of the save, so the copy has not expired.
  conexao_.ExecutaComandoSQL("update CFG_SERVICO set CREG = :C", {TextParam("C", semMarca)});
  log_.Clear();
  EXPECT_FALSE(CarregarConfiguracaoLocal(conexao_, instalacao_).has_value());
  EXPECT_TRUE(log_.HasPrefix("Erro ao buscar configurações locais: "));

  // Undecodable text and a JSON that is not an object.
  for (const std::string& creg :
       {std::string("%%%"),
        CodificaRegistroLocal("12345678000190[1,2]", 0, ChavesConfiguracaoLocalPadrao())}) {
    // "%%%" fails at decoding. The other record decodes and has the right CNPJ, so it is refused
    // only because its JSON is an array.
    conexao_.ExecutaComandoSQL("update CFG_SERVICO set CREG = :C", {TextParam("C", creg)});
    log_.Clear();
    EXPECT_FALSE(CarregarConfiguracaoLocal(conexao_, instalacao_).has_value()) << creg;
    EXPECT_TRUE(log_.HasPrefix("Erro ao buscar configurações locais: ")) << creg;
  }
}

TEST_F(LocalConfigStoreTest, AFailedSaveIsLoggedAndKeepsThePreviousCopy) {
  Hoje(2026, 12, 5);
  SalvarConfiguracaoLocal(conexao_, instalacao_, Configuracao());
  // The trigger rejects updates only, so it is created after the first save. SQLite's raise(abort)
  // undoes the statement, which leaves the stored row as it was.
  conexao_.ExecutaComandoSQL(
      "create trigger nega before update on CFG_SERVICO begin select raise(abort, 'negado'); end");
  auto outra = Configuracao();
  outra.erase("serverroles");
  SalvarConfiguracaoLocal(conexao_, instalacao_, outra);
  EXPECT_TRUE(log_.HasPrefix("Erro ao gravar configurações locais: "));
  // `outra` has no "serverroles", so equality with the full configuration shows that the old copy
  // was loaded.
  EXPECT_EQ(*CarregarConfiguracaoLocal(conexao_, instalacao_), Configuracao());
}

TEST(LocalConfigKeys, TheKeyTableIsASettingWithOurDefault) {
  ScopedTempFolder pasta;
  ContextGuard guard;
  SetApplicationFolder(pasta.str());
  EXPECT_EQ(ValidaChaves(ChavesConfiguracaoLocalPadrao()), "");
  // There is no settings file in the folder yet, so the default keys are returned.
  EXPECT_EQ(LeChavesConfiguracaoLocal().chaves, ChavesConfiguracaoLocalPadrao().chaves);

  pasta.Write("Velmora01.ini",
              "[LOCALCONFIG]\nKEYS=AAAAAAA1,AAAAAAA2,AAAAAAA3,AAAAAAA4,AAAAAAA5,AAAAAAA6,"
              "AAAAAAA7,AAAAAAA8,AAAAAAA9,AAAAAA10,AAAAAA11,AAAAAA12\nMARKERS=ABCDEFGHIJKL\n");
  const auto lidas = LeChavesConfiguracaoLocal();
  // The twelfth key sits at index 11: the order of the list in the file is kept.
  EXPECT_EQ(lidas.chaves[11], "AAAAAA12");
  EXPECT_EQ(lidas.marcadores[0], "A");
  // Round trip under the configured table; the default table cannot read it.
  const std::string r = CodificaRegistroLocal("texto", 4, lidas);
  // The 4 used for encoding is not passed here, so the record itself must tell which key to use.
  EXPECT_EQ(DecodificaRegistroLocal(r, lidas), "texto");
  // Called directly, the decoder throws; it is CarregarConfiguracaoLocal that turns a bad record
  // into a log line.
  EXPECT_THROW(DecodificaRegistroLocal(CodificaRegistroLocal("texto", 0, lidas),
                                       ChavesConfiguracaoLocalPadrao()),
               std::runtime_error);

  // Repeated markers or short keys: the default table.
  for (const char* ini : {"[LOCALCONFIG]\nKEYS=a,b\nMARKERS=AB\n",
                          "[LOCALCONFIG]\nKEYS=AAAAAAA1,AAAAAAA2,AAAAAAA3,AAAAAAA4,AAAAAAA5,"
                          "AAAAAAA6,AAAAAAA7,AAAAAAA8,AAAAAAA9,AAAAAA10,AAAAAA11,AAAAAA12\n"
                          "MARKERS=AACDEFGHIJKL\n"}) {
    pasta.Write("Velmora01.ini", ini);
    // The second file's keys are well formed, so the repeated A alone causes the fallback, and its
    // markers are dropped rather than mixed with the defaults.
    EXPECT_EQ(LeChavesConfiguracaoLocal().marcadores, ChavesConfiguracaoLocalPadrao().marcadores);
  }
}

}  // namespace
