// Where each database is found: the provider route, the registry file, the multi-store
// catalogue, and the database codes of the temporary connections.
#include "core/clock.h"
#include "database/conexao_padrao.h"
#include "database/connection_definition.h"
#include "database/sqlite_connection.h"
#include "database_test.h"
#include "demo/erp_fixture.h"
#include "support/platform_skips.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::demo;

namespace {

// Provider whose answers a test sets through public fields. The module owns the object, but the
// test keeps a reference to it, so one test can turn the same provider from answering to failing
// or unavailable between two calls.
class ProvedorFalso : public ProvedorConexao {
 public:
  bool disponivel = true;
  bool falha = false;
  std::string texto;
  bool multiloja = false;
  // Counts the string requests and GetMultiLoja, but not Disponivel, so an unchanged count shows
  // that the module asked for nothing beyond availability.
  int chamadas = 0;

  bool Disponivel() override { return disponivel; }
  std::string StringConexaoAdm() override { return Responde(); }
  std::string StrConexaoLoja() override { return Responde(); }
  std::string StringConexaoMultiLoja(int32_t) override { return Responde(); }
  std::string StringConexaoPreatendimento() override { return Responde(); }
  std::string ConexaoPalvo(bool) override { return Responde(); }
  bool GetMultiLoja() override {
    // Counted before the throw, so a failing call is counted too.
    ++chamadas;
    if (falha) throw std::runtime_error("ERRO AO CONECTAR: Falha ao usar \"Palvo_Con.dll\".");
    return multiloja;
  }

 private:
  // Each kind of database gets the same text. A head office request can therefore land on
  // BancoTerminal, which shows that the provider decided and not the registry.
  std::string Responde() {
    ++chamadas;
    if (falha) throw std::runtime_error("ERRO AO CONECTAR: Falha ao usar \"Palvo_Con.dll\".");
    return texto;
  }
};

// Which database a connection points at.
std::string Banco(const ConexaoBanco& c) {
  // A closed connection gives a marker instead of a name, so a failed comparison shows that
  // nothing was open rather than that the wrong database was.
  if (!c.IsOpen()) return "(fechada)";
  return LeDefinicaoConexao(c.Definition()).database;
}

// The same for a named connection, read under its lock.
std::string BancoMatriz(TConexaoPadrao& m) {
  // The lock is held until the returned string has been built: Banco returns by value, and locals
  // are destroyed only after the return value exists.
  ScopedLock trava(m.TravaConexoes());
  return Banco(m.FDConexaoMatriz());
}
std::string BancoTerminal(TConexaoPadrao& m) {
  ScopedLock trava(m.TravaConexoes());
  return Banco(m.FDConexaoTerminal());
}
std::string BancoMultiLojas(TConexaoPadrao& m) {
  ScopedLock trava(m.TravaConexoes());
  return Banco(m.FDConexaoMultiLojas());
}
std::string BancoAux(TConexaoPadrao& m) {
  // The auxiliary connection is guarded by its own lock, not by the one that covers the head
  // office, terminal and multi-store connections.
  ScopedLock trava(m.TravaAuxiliar());
  return Banco(m.FDConexaoAux());
}

// Builds one SQLite file per database name plus the store catalogue, all in the test's folder.
// Each test then writes the registry text that decides which of them is reached.
class ResolutionTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // "m" is there to tell a lower-case database name from the code "M", and BancoXML_2024_07 is
    // what the code "X" must reach with the clock in August 2024.
    for (const char* nome : {"BancoPalvoMatriz", "BancoTerminal", "BancoAux", "BancoCaixa",
                             "BancoLoja2", "BancoXML_2024_07", "m"})
      CriaBancoSQLiteERP(Pasta(), nome, 3);
    // Stores 2 and 3 name the same database but only store 2 is active, so a lookup by
    // "BancoLoja2" has to answer 2. The last flag of store 2 is what makes the real-company lookup
    // pass over it.
    CriaBancoSQLiteLojas(Pasta(),
                         {{1, "12345678000190", "Matriz", "BancoPalvoMatriz", Instancia()},
                          {2, "98765432000110", "Loja 2", "BancoLoja2", Instancia(), true, false},
                          {3, "11222333000144", "Inativa", "BancoLoja2", Instancia(), false}});
  }
  std::string Instancia() const { return "sqlite:" + Pasta(); }
  // The terminal and the cash database each get their own instance key; the auxiliary one has only
  // a name. No key names the catalogue's database, and an empty multiloja leaves multi-store mode
  // off.
  std::string RegistroCompleto(const std::string& multiloja = "") const {
    return "[SOFTWARE\\QN\\Velmora01]\ninstancia=" + Instancia() +
           "\nbanco=BancoPalvoMatriz\ninstancia_terminal=" + Instancia() +
           "\nbanco_terminal=BancoTerminal\nbanco_aux=BancoAux\ninstancia_caixa=" + Instancia() +
           "\nbanco_caixa=BancoCaixa\nmultiloja=" + multiloja + "\n";
  }
  static void Relogio(int y, int m, int d) {
    // Static because the provider lambda captures nothing and is called after this function has
    // returned; a later call just changes the value it reads.
    static std::atomic<TDateTime> agora{0};
    agora = EncodeDate(y, m, d);
    SetNowProvider([] { return agora.load(); });
  }
};

TEST_F(ResolutionTest, TheRegistryFileLocatesEachKindOfDatabase) {
  Registro(RegistroCompleto());
  TConexaoPadrao m{instalacao_, instalacao_.login};
  EXPECT_TRUE(m.ConectaBancoMatriz());
  EXPECT_TRUE(m.ConectaBancoTerminal());
  EXPECT_TRUE(m.ConectaBancoAuxiliar());
  EXPECT_TRUE(m.ConectaPalvoLojas());
  // This connection belongs to the caller and not to the module, so it is read without a lock and
  // is not among those checked after FechaConexoes.
  ConexaoBanco caixa;
  EXPECT_TRUE(m.ConectaBancoCaixa(&caixa));
  EXPECT_EQ(BancoMatriz(m), "BancoPalvoMatriz");
  EXPECT_EQ(BancoTerminal(m), "BancoTerminal");
  EXPECT_EQ(BancoAux(m), "BancoAux");
  {
    ScopedLock trava(m.TravaConexoes());
    // The registry text names no database for this one: only the instance comes from there, and
    // PALVO_LOJAS is supplied by the module.
    EXPECT_EQ(Banco(m.FDConexaoLojas()), "PALVO_LOJAS");
  }
  EXPECT_EQ(Banco(caixa), "BancoCaixa");
  EXPECT_TRUE(log_.Has("Conectado ao banco: BancoPalvoMatriz"));
  // The service login goes into the definition.
  {
    ScopedLock trava(m.TravaConexoes());
    EXPECT_EQ(LeDefinicaoConexao(m.FDConexaoMatriz().Definition()).user, "VelmoraAdm");
  }
  m.FechaConexoes();
  {
    ScopedLock trava(m.TravaConexoes());
    for (auto* c : {&m.FDConexaoMatriz(), &m.FDConexaoLojas(), &m.FDConexaoTerminal()})
      EXPECT_FALSE(c->IsOpen());
  }
  ScopedLock trava(m.TravaAuxiliar());
  EXPECT_FALSE(m.FDConexaoAux().IsOpen());
}

TEST_F(ResolutionTest, AnIncompleteServiceBranchFallsBackToTheErpBranch) {
  // The service's branch has an instance but no banco. BancoAux is named only in the ERP's branch,
  // so reaching it proves the fallback.
  Registro("[SOFTWARE\\QN\\Velmora01]\ninstancia=" + Instancia() +
           "\n[SOFTWARE\\Palvo]\ninstancia=" + Instancia() + "\nbanco=BancoAux\n");
  TConexaoPadrao m{instalacao_, instalacao_.login};
  EXPECT_TRUE(m.ConectaBancoMatriz());
  EXPECT_EQ(BancoMatriz(m), "BancoAux");

  // Without the ERP's branch, banco stays empty.
  Registro("[SOFTWARE\\QN\\Velmora01]\ninstancia=" + Instancia() + "\n");
  // The same module connected a moment ago. It fails now because each connect reads the registry
  // again and the earlier success is not reused.
  EXPECT_FALSE(m.ConectaBancoMatriz());
  EXPECT_TRUE(log_.Has("Erro ao conectar no banco principal: Instância e banco não encontrados."));
  Registro("");
  EXPECT_FALSE(m.ConectaPalvoLojas());
  EXPECT_TRUE(log_.Has("Erro ao conectar no Palvo Lojas: Instância não encontrada."));
  ConexaoBanco c;
  EXPECT_FALSE(m.ConectaBancoCaixa(&c));
  EXPECT_TRUE(log_.Has("Erro ao conectar no banco caixa: Instância e banco não encontrados."));
}

TEST_F(ResolutionTest, TheProviderAnswersBeforeTheRegistry) {
  Registro("");  // the registry names nothing
  auto provedor = std::make_unique<ProvedorFalso>();
  // Taken before the move. Moving the unique_ptr hands over ownership without relocating the
  // object, so the reference stays valid while the module keeps the provider.
  ProvedorFalso& p = *provedor;
  p.texto = "Provider=SQLOLEDB.1;Initial Catalog=BancoTerminal;User ID=sa;Password=x;Data Source=" +
            Instancia() + ";";
  TConexaoPadrao m(instalacao_, instalacao_.login, std::move(provedor));
  EXPECT_TRUE(m.ProvedorDisponivel());
  EXPECT_TRUE(m.ConectaBancoMatriz());
  EXPECT_EQ(BancoMatriz(m), "BancoTerminal");
  EXPECT_TRUE(log_.Has("Conectado ao banco principal."));
  // Store 5 is not in the catalogue and the registry is empty, so only the provider can have
  // answered.
  EXPECT_TRUE(m.ConectaBancoLoja(5));
  EXPECT_TRUE(log_.Has("Conectado ao banco ID 5."));

  // A failing provider is dropped without a log line and the registry route follows.
  p.falha = true;
  Registro(RegistroCompleto());
  // Cleared so that the check below sees only the lines of the failing call. The provider's
  // exception text starts with "ERRO", which is the prefix looked for.
  log_.Clear();
  EXPECT_TRUE(m.ConectaBancoTerminal());
  EXPECT_EQ(BancoTerminal(m), "BancoTerminal");
  EXPECT_TRUE(log_.WithPrefix("ERRO").empty());

  // An unavailable provider is not asked at all.
  p.falha = false;
  p.disponivel = false;
  const int antes = p.chamadas;
  EXPECT_TRUE(m.ConectaBancoAuxiliar());
  EXPECT_EQ(BancoAux(m), "BancoAux");
  EXPECT_EQ(p.chamadas, antes);
}

TEST_F(ResolutionTest, StoresAreFoundInTheCatalogueByIdAndByCnpj) {
  Registro(RegistroCompleto());
  TConexaoPadrao m{instalacao_, instalacao_.login};
  // A lookup by store id opens the module's own multi-store connection, while the CNPJ lookup
  // below fills the connection passed by the caller.
  EXPECT_TRUE(m.ConectaBancoLoja(2));
  EXPECT_EQ(BancoMultiLojas(m), "BancoLoja2");
  EXPECT_FALSE(m.ConectaBancoLoja(9));
  EXPECT_TRUE(log_.Has("Erro ao conectar no banco ID 9: Instância e banco não encontrados."));

  ConexaoBanco c;
  // The catalogue holds the CNPJ as digits only, so the punctuation must be stripped before the
  // search.
  EXPECT_TRUE(m.ConectaBancoCNPJ("98.765.432/0001-10", &c));
  EXPECT_EQ(Banco(c), "BancoLoja2");
}

// The catalogue's answer for a CNPJ is kept: a row changed underneath is not seen until the
// pool is reset, the entry's time is up, or a connection to the database it names fails.
class CnpjCacheTest : public ResolutionTest {
 protected:
  void SetUp() override {
    ResolutionTest::SetUp();
    Registro(RegistroCompleto());
    // The clock stands still from here on, so a cache entry ages only when a test moves the time,
    // however slowly the test runs.
    Agora(EncodeDate(2024, 8, 15));
  }
  // The catalogue now lists the store's CNPJ with another database.
  void Aponta(const std::string& banco) {
    // Writes through a separate connection, so the module gets no notice that the row of store 2
    // has changed.
    SqliteConnection catalogo;
    catalogo.OpenFile(Pasta() + "PALVO_LOJAS.db", false);
    catalogo.ExecuteBatch("update LOJA set NOME_BANCO = :b where CNPJ = '98765432000110'",
                          {TextParam("b", banco)});
  }
  std::string Loja() {
    // A fresh connection on each call, so the name returned comes from this lookup and not from an
    // earlier one.
    ConexaoBanco c;
    return m_.ConectaBancoCNPJ("98.765.432/0001-10", &c) ? Banco(c) : "(falhou)";
  }
  static void Agora(TDateTime t) {
    relogio_ = t;
    SetNowProvider([] { return relogio_.load(); });
  }
  static inline std::atomic<TDateTime> relogio_{0};
  TConexaoPadrao m_{instalacao_, instalacao_.login};
};

TEST_F(CnpjCacheTest, TheSecondLookupIsAnsweredFromTheCacheUntilTheReset) {
  EXPECT_EQ(Loja(), "BancoLoja2");
  Aponta("BancoTerminal");
  EXPECT_EQ(Loja(), "BancoLoja2");

  // Resetting the pool of temporary connections also drops the cached CNPJ answers, although
  // Loja() takes nothing from that pool.
  EXPECT_TRUE(m_.Resetar_ConexTemp());
  EXPECT_EQ(Loja(), "BancoTerminal");
}

TEST_F(CnpjCacheTest, AFailedConnectionToTheCachedDatabaseDropsTheEntry) {
  // The test deletes a database file that may still be open, which Windows normally refuses.
  VELMORA_SKIP_ON_WINDOWS(kOpenFilesStay);
  EXPECT_EQ(Loja(), "BancoLoja2");
  Aponta("BancoTerminal");
  // The store's database goes away, idle sessions to it too.
  std::filesystem::remove(Pasta() + "BancoLoja2.db");
  // On POSIX a deleted file stays readable through a handle that is already open, so an idle
  // session could still connect and hide the failure.
  ConnectionCache::Current().Clear();
  // The failing call does not retry with a new lookup. It only drops the entry, so the next call
  // is the first to read the changed row.
  EXPECT_EQ(Loja(), "(falhou)");  // the cached answer
  EXPECT_TRUE(log_.Has(
      "Erro ao conectar no banco BancoLoja2: Banco de dados \"BancoLoja2\" não encontrado."));
  EXPECT_EQ(Loja(), "BancoTerminal");
}

TEST_F(CnpjCacheTest, AnEntryLivesTheConfiguredTime) {
  // With 60 s, an entry is used at 59 s and gone at 61 s. A clock one second back ends it as well,
  // and a setting of 0 means no reuse even at the same instant.
  struct Caso {
    int segundos;  // the setting
    int depois;    // seconds after the first lookup
    bool doCache;  // the second lookup still gets the first answer
  } casos[] = {{60, 59, true}, {60, 61, false}, {60, -1, false}, {5, 6, false}, {0, 0, false}};
  const TDateTime inicio = EncodeDate(2024, 8, 15);
  for (const Caso& c : casos) {
    DatabaseSettings s;
    s.cnpjCacheSeconds = c.segundos;
    // The module was built before this call, so the lifetime must be read when it is needed and
    // not stored by the constructor.
    DefineConfiguracaoBanco(s);
    Aponta("BancoLoja2");
    // Each case starts without an entry from the one before; otherwise the first lookup could
    // return an old answer.
    m_.Resetar_ConexTemp();
    Agora(inicio);
    EXPECT_EQ(Loja(), "BancoLoja2");
    Aponta("BancoTerminal");
    // TDateTime counts days, so seconds are divided by 86400: 59 s is about 0.00068 of a day.
    Agora(inicio + c.depois / 86400.0);  // a clock set back also ends the entry
    EXPECT_EQ(Loja(), c.doCache ? "BancoLoja2" : "BancoTerminal")
        << c.segundos << " s setting, " << c.depois << " s later";
  }
}

TEST_F(ResolutionTest, AnUnknownCnpjFallsBackToTheHeadOfficeOnlyInSingleStoreMode) {
  VELMORA_SKIP_ON_WINDOWS(kOpenFilesStay);
  Registro(RegistroCompleto("nao"));
  TConexaoPadrao m{instalacao_, instalacao_.login};
  ConexaoBanco c;
  // The catalogue is reachable but has no such CNPJ. With multi-store mode off the head office is
  // used; with it on, the same request below is an error.
  EXPECT_TRUE(m.ConectaBancoCNPJ("99.999.999/0001-99", &c));
  EXPECT_EQ(Banco(c), "BancoPalvoMatriz");
  EXPECT_TRUE(log_.Has("Multilojas desativado. Conectando ao banco principal."));

  Registro(RegistroCompleto("SiM"));
  ConexaoBanco d;
  EXPECT_FALSE(m.ConectaBancoCNPJ("99.999.999/0001-99", &d));
  EXPECT_TRUE(
      log_.Has("Erro ao conectar no banco 99999999000199: Multilojas está ativado, mas "
               "não foi possível encontrar um banco com este CNPJ."));

  // Catalogue unreachable.
  std::filesystem::remove(Pasta() + "PALVO_LOJAS.db");
  // A new module has no catalogue connection open yet, whereas the first one may still hold the
  // deleted file.
  TConexaoPadrao semCatalogo{instalacao_, instalacao_.login};
  ConexaoBanco e;
  EXPECT_FALSE(semCatalogo.ConectaBancoCNPJ("98765432000110", &e));
  EXPECT_TRUE(
      log_.Has("Erro ao conectar no banco 98765432000110: Multilojas está ativado, mas "
               "não foi possível conectar ao PALVO_LOJAS."));
  // Only the multi-store setting changes. The same module, still without a catalogue, now falls
  // back to the head office for a CNPJ it refused just before.
  Registro(RegistroCompleto());
  EXPECT_TRUE(semCatalogo.ConectaBancoCNPJ("98765432000110", &e));
  EXPECT_EQ(Banco(e), "BancoPalvoMatriz");
}

TEST_F(ResolutionTest, MultiStoreModeIsOnOnlyForSim) {
  TConexaoPadrao m{instalacao_, instalacao_.login};
  // Letter case does not matter, but the whole word does: "S" and "1" leave the mode off.
  const std::pair<const char*, bool> casos[] = {{"sim", true}, {"SIM", true}, {"Sim", true},
                                                {"S", false},  {"1", false},  {"", false}};
  for (auto [valor, esperado] : casos) {
    Registro(std::string("[SOFTWARE\\QN\\Velmora01]\nmultiloja=") + valor + "\n");
    EXPECT_EQ(m.RetornaMultiloja(), esperado) << valor;
  }
  // Empty in the service's branch: the ERP's branch decides.
  Registro("[SOFTWARE\\QN\\Velmora01]\nmultiloja=\n[SOFTWARE\\Palvo]\nmultiloja=sim\n");
  EXPECT_TRUE(m.RetornaMultiloja());
}

TEST_F(ResolutionTest, StoreIdsComeFromTheCatalogue) {
  Registro(RegistroCompleto());
  TConexaoPadrao m{instalacao_, instalacao_.login};
  // The same argument may be a database name or a CNPJ; both are looked up in the catalogue.
  EXPECT_EQ(m.RetornaMultiloja_ID("BancoLoja2", false), 2);
  EXPECT_EQ(m.RetornaMultiloja_ID("12345678000190", false), 1);
  EXPECT_EQ(m.RetornaMultiloja_ID("BancoLoja2", true), 1);  // store 2 is not a real company
  // In single-store mode an unknown name gives store 1. With multi-store mode on, as below, it
  // gives 0, which is the id of no store in the catalogue.
  EXPECT_EQ(m.RetornaMultiloja_ID("desconhecida", false), 1);
  Registro(RegistroCompleto("sim"));
  EXPECT_EQ(m.RetornaMultiloja_ID("desconhecida", false), 0);
}

TEST_F(ResolutionTest, TheXmlDatabaseFollowsTheHalfYear) {
  TConexaoPadrao m{instalacao_, instalacao_.login};
  // The two dates are the neighbouring days at the change of half-year: 30 June still gives _01
  // and 1 July gives _07. No database with the _01 name was created, so only the name is worked
  // out here.
  Relogio(2024, 6, 30);
  EXPECT_EQ(m.RetornaBancoXML(), "BancoXML_2024_01");
  Relogio(2024, 7, 1);
  EXPECT_EQ(m.RetornaBancoXML(), "BancoXML_2024_07");
}

TEST_F(ResolutionTest, ConnectingByParametersNeedsServerAndDatabase) {
  TConexaoPadrao m{instalacao_, instalacao_.login};
  ConexaoBanco c;
  // An empty server, database or definition returns false before anything is logged, unlike a real
  // connection failure.
  EXPECT_FALSE(m.ConectaBanco("", "BancoPalvoMatriz", "u", "p", "MSSQL", &c));
  EXPECT_FALSE(m.ConectaBanco(Instancia(), "", "u", "p", "MSSQL", &c));
  EXPECT_FALSE(m.ConectaBanco("", &c));
  EXPECT_TRUE(log_.Lines().empty()) << testing::PrintToString(log_.Lines());

  EXPECT_TRUE(m.ConectaBanco(MontaDefinicaoConexao("BancoAux", "", "", Instancia(), "MSSQL"), &c));
  EXPECT_EQ(Banco(c), "BancoAux");
  EXPECT_TRUE(log_.Has("Conectado ao banco de dados."));
  // The connection is already open on BancoAux, yet the new definition is tried and fails.
  // Temporary connections differ: an open one is kept whatever the code.
  EXPECT_FALSE(m.ConectaBanco(MontaDefinicaoConexao("Nada", "", "", Instancia(), "MSSQL"), &c));
  EXPECT_TRUE(
      log_.Has("Erro ao conectar no banco de dados: Banco de dados \"Nada\" não encontrado."));
}

TEST_F(ResolutionTest, DatabaseCodesOfTemporaryConnections) {
  Registro(RegistroCompleto());
  instalacao_.Instancia = Instancia();
  Relogio(2024, 8, 15);
  TConexaoPadrao m{instalacao_, instalacao_.login};
  // Codes are case-sensitive: "M" is the head office, while "m" is taken as a database name. "X"
  // depends on the clock, where 15 August falls in the second half-year.
  const std::pair<const char*, const char*> casos[] = {
      {"M", "BancoPalvoMatriz"},
      {"0", "BancoPalvoMatriz"},
      {"T", "BancoTerminal"},
      {"C", "BancoCaixa"},
      {"X", "BancoXML_2024_07"},
      {"98.765.432/0001-10", "BancoLoja2"},
      {"m", "m"},
      {"BancoAux", "BancoAux"},
  };
  for (auto [codigo, banco] : casos) {
    // Taken and freed without a key, so the connection is destroyed at the end of each round and
    // the next code starts with a closed one.
    const ConexTempHandle id = m.CreateConexao("");
    ASSERT_GE(id.Index(), 0);
    EXPECT_TRUE(m.ConectaBanco_ConexTemp(codigo, id)) << codigo;
    EXPECT_EQ(Banco(*m.ConexaoTemp(id)), banco) << codigo;
    // An open connection is returned as it is, whatever the code.
    EXPECT_TRUE(m.ConectaBanco_ConexTemp("T", id));
    EXPECT_EQ(Banco(*m.ConexaoTemp(id)), banco) << codigo;
    m.FreeConexao(id, "");
  }
  const ConexTempHandle id = m.CreateConexao("");
  // A failed connect does not end the take: the same handle serves for the next attempts and still
  // has to be freed.
  EXPECT_FALSE(m.ConectaBanco_ConexTemp("", id));
  EXPECT_FALSE(m.ConectaBanco_ConexTemp("Inexistente", id));
  EXPECT_TRUE(log_.Has(
      "Erro ao conectar no banco Inexistente: Banco de dados \"Inexistente\" não encontrado."));
  EXPECT_FALSE(m.ConectaBanco_ConexTemp("../BancoAux", id));
  m.FreeConexao(id, "");
}

TEST_F(ResolutionTest, TheHeadOfficeThroughTheOdbcBackend) {
  VELMORA_SKIP_ON_WINDOWS(kOdbcSqliteUnderWine);
  // The sqlite-odbc prefix points at the same files as the sqlite one, but through the ODBC
  // backend.
  Registro("[SOFTWARE\\QN\\Velmora01]\ninstancia=sqlite-odbc:" + Pasta() +
           "\nbanco=BancoPalvoMatriz\n");
  TConexaoPadrao m{instalacao_, instalacao_.login};
  ASSERT_TRUE(m.ConectaBancoMatriz());
  boost::json::array rows = m.GerarJSONTable("select NOME_REDUZIDO, CNPJ from LOJA", true);
  EXPECT_EQ(boost::json::serialize(rows),
            R"([{"NOME_REDUZIDO":"Mercado Palvo","CNPJ":"12.345.678/0001-90"}])");
}

TEST_F(ResolutionTest, SqlHelpersUseTheHeadOfficeByDefaultAndReportFailures) {
  Registro(RegistroCompleto());
  TConexaoPadrao m{instalacao_, instalacao_.login};
  ASSERT_TRUE(m.ConectaBancoMatriz());
  // Neither this call nor the queries below name a connection, and a null pointer counts as none,
  // so they run on the head office connection opened above.
  EXPECT_NO_THROW(m.ExecutaComandoSQL("update PRODUTO set DESCRICAO = 'X' where COD_PROD = 1"));
  EXPECT_EQ(
      boost::json::serialize(m.GerarJSONTable("select DESCRICAO from PRODUTO where COD_PROD = :c",
                                              true, nullptr, {IntParam("c", 1)})),
      R"([{"DESCRICAO":"X"}])");
  EXPECT_EQ(m.GerarJSONTableTexto("select COD_PROD from PRODUTO where COD_PROD < 3", false),
            R"([{"COD_PROD":"1"},{"COD_PROD":"2"}])");

  try {
    m.ExecutaComandoSQL("update NAO_EXISTE set A = 1");
    FAIL();
  } catch (const DatabaseError& e) {
    // The module puts its own prefix before SQLite's message, and callers receive the whole text.
    EXPECT_STREQ(e.what(), "Erro ao executar comando! no such table: NAO_EXISTE");
  }
  // The caller that handles the failure logs it; the module does not.
  EXPECT_FALSE(log_.Has("Erro ao executar comando! no such table: NAO_EXISTE"));
  EXPECT_THROW(m.GerarJSONTable("select * from NAO_EXISTE", true), std::runtime_error);
}

}  // namespace
