#include "service/installation_check.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/http_config.h"
#include "app/local_config_store.h"
#include "central/dm_rest.h"
#include "central/http_transfer.h"
#include "core/app_folder.h"
#include "core/clock.h"
#include "core/registry.h"
#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "database/connection_definition.h"
#include "database/database_settings.h"
#include "database/dm_conexao.h"
#include "database/odbc_connection.h"
#include "database/service_schema.h"
#include "database/sql_dialect.h"
#include "logging/log.h"
#include "service/installation.h"
#include "service/private_file.h"
#include "service/secrets.h"
#include "service/utf8_path.h"
#include "util/datetime.h"
#include "util/text.h"

namespace velmora::service {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::app;
using namespace velmora::central;

namespace fs = std::filesystem;

namespace {

constexpr const char* kArquivoConfiguracoes = "Velmora01.ini";
constexpr const char* kRamoServico = "SOFTWARE\\QN\\Velmora01";
constexpr const char* kRamoPalvo = "SOFTWARE\\Palvo";

bool Existe(const std::string& caminho) {
  std::error_code ec;
  return fs::exists(CaminhoUtf8(caminho), ec);
}

// The checks of one run, in order; each reports through `linha_`.
class Verificacao {
 public:
  Verificacao(const std::function<void(const LinhaVerificacao&)>& saida,
              const OpcoesVerificacao& opcoes)
      : saida_(saida), opcoes_(opcoes) {}

  int Executa() {
    Configuracoes();
    Registro();
    Segredos();
    Bancos();
    Central();
    PortaHttp();
    Relogio();
    conexao_.FechaConexoes();
    return falhas_;
  }

 private:
  void Ok(const std::string& item, const std::string& texto) {
    saida_(LinhaVerificacao{true, item, texto, {}});
  }
  void Falha(const std::string& item, const std::string& texto, const std::string& remedio) {
    ++falhas_;
    saida_(LinhaVerificacao{false, item, texto, remedio});
  }

  // ---- Velmora01.ini ----
  void Configuracoes() {
    const std::string arquivo = ApplicationFolder() + kArquivoConfiguracoes;
    const std::string item = kArquivoConfiguracoes;
    if (!Existe(arquivo)) {
      Ok(item, "ausente em " + ApplicationFolder() + ": todas as configurações no padrão");
    } else if (!std::ifstream(CaminhoUtf8(arquivo))) {
      Falha(item, "não pode ser lido", "dê ao usuário do serviço leitura de " + arquivo);
    } else {
      Ok(item, arquivo);
    }
    // The central-service addresses exactly as the start applies them.
    AplicaUrlsCentral(rest_);
    for (const auto& [chave, url] :
         {std::pair<const char*, std::string>{"QN_URL", rest_.QN_URL.get()},
          {"QN_URL_JSON", rest_.QN_URL_JSON.get()}}) {
      const std::string nome = item + " [CONFIG] " + chave;
      if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0)
        Ok(nome, url);
      else
        Falha(nome, "\"" + url + "\" não é um endereço http:// ou https://",
              "corrija ou remova a chave (vazia: o endereço embutido)");
    }
    const std::string ca = rest_.CAFile.get();
    if (!ca.empty() && !Existe(ca))
      Falha(item + " [CONFIG] CA_FILE", ca + " não existe",
            "aponte CA_FILE para o arquivo PEM das autoridades (ou remova a chave)");
    // HTTPS needs both files.
    const std::string cert = LeIni(kArquivoConfiguracoes, "HTTP", "CERTIFICATE_FILE", "");
    const std::string chave = LeIni(kArquivoConfiguracoes, "HTTP", "PRIVATE_KEY_FILE", "");
    if (cert.empty() != chave.empty()) {
      Falha(item + " [HTTP]",
            std::string(cert.empty() ? "PRIVATE_KEY_FILE sem CERTIFICATE_FILE"
                                     : "CERTIFICATE_FILE sem PRIVATE_KEY_FILE"),
            "defina as duas chaves (HTTPS) ou nenhuma (HTTP)");
    } else {
      for (const auto& [nomeChave, valor] :
           {std::pair<const char*, std::string>{"CERTIFICATE_FILE", cert},
            {"PRIVATE_KEY_FILE", chave}})
        if (!valor.empty() && !Existe(FileInApplicationFolder(valor)))
          Falha(item + " [HTTP] " + nomeChave, FileInApplicationFolder(valor) + " não existe",
                "corrija o caminho (relativo à pasta da aplicação)");
    }
    const std::string erroChaves = ErroChavesConfiguracaoLocal();
    if (erroChaves.empty())
      Ok(item + " [LOCALCONFIG]", "tabela de chaves válida");
    else
      Falha(item + " [LOCALCONFIG]", "tabela de chaves inválida (" + erroChaves + ")",
            "defina KEYS (doze chaves) e MARKERS (doze letras), ou remova as duas");
    // The database settings the connections below use.
    CarregaConfiguracaoBanco();
  }

  // ---- registry.ini (or the Windows registry) ----
  void Registro() {
    const std::string arquivo = RegistryFilePath();
#ifdef _WIN32
    const std::string item = Existe(arquivo) ? "registry.ini" : "registro do Windows";
#else
    const std::string item = "registry.ini";
    if (!Existe(arquivo)) {
      Falha(item, arquivo + " não existe",
            "crie-o com [SOFTWARE\\QN\\Velmora01] instancia= e banco= (exemplo em "
            "/usr/share/doc/velmora01/examples/registry.ini)");
      return;
    }
#endif
    std::string instancia = LeRegistro(kRamoServico, "instancia").value_or("");
    std::string banco = LeRegistro(kRamoServico, "banco").value_or("");
    if (instancia.empty() || banco.empty()) {
      instancia = LeRegistro(kRamoPalvo, "instancia").value_or("");
      banco = LeRegistro(kRamoPalvo, "banco").value_or("");
    }
    if (instancia.empty() || banco.empty()) {
      Falha(item, "instancia e banco não encontrados",
            "defina instancia= e banco= em [SOFTWARE\\QN\\Velmora01]");
    } else {
      Ok(item, "instancia=" + instancia + ", banco=" + banco);
    }
    std::string multiloja = LeRegistro(kRamoServico, "multiloja").value_or("");
    if (multiloja.empty()) multiloja = LeRegistro(kRamoPalvo, "multiloja").value_or("");
    const std::string valor = AsciiUpperCopy(Trim(multiloja, " \t"));
    if (!valor.empty() && valor != "SIM" && valor != "NAO" && valor != "NÃO")
      Falha(item + " multiloja", "valor \"" + multiloja + "\" não reconhecido (lido como NAO)",
            "use multiloja=SIM (várias lojas em PALVO_LOJAS) ou multiloja=NAO");
    else
      Ok(item + " multiloja", valor == "SIM" ? "SIM" : "NAO");
  }

  // ---- velmora01.secrets ----
  void Segredos() {
    const std::string arquivo = CaminhoSegredos();
    const std::string item = kArquivoSegredos;
    try {
      ExisteArquivoPrivado(CaminhoUtf8(arquivo));
      segredos_ = LeSegredos(arquivo);
    } catch (const std::exception& e) {
      Falha(item, e.what(),
#ifdef _WIN32
            "restrinja a pasta da aplicação ao serviço e aos administradores");
#else
            "chmod 600 " + arquivo);
#endif
      return;
    }
    if (!Existe(arquivo) && segredos_.Vazios()) {
      Falha(item, arquivo + " não existe (nem as variáveis VELMORA_*)",
            "velmora01 secrets --home " + ApplicationFolder());
      return;
    }
    if (const std::string dono = DonoDiferente(arquivo); !dono.empty()) {
      Falha(item, arquivo + " " + dono,
            "verifique como o usuário do serviço (runuser -u USUÁRIO -- velmora01 check), ou "
            "chown USUÁRIO " +
                arquivo);
      return;
    }
    std::string primaria;
    try {
      if (!segredos_.senhaCifrada.empty() && !segredos_.chave.empty())
        primaria = segredos_.SenhaPrimaria();
    } catch (const std::exception&) {
      primaria.clear();
    }
    std::vector<std::string> faltam;
    if (primaria.empty())
      faltam.push_back(std::string("a senha de ") + kUsuarioPrimario +
                       " (LOGIN_PASSWORD_ENC e LOGIN_KEY)");
    if (segredos_.senhaReserva.empty())
      faltam.push_back(std::string("a senha de ") + kUsuarioReserva + " (FALLBACK_PASSWORD)");
    if (!faltam.empty()) {
      std::string texto = "falta " + faltam[0];
      if (faltam.size() > 1) texto += " e " + faltam[1];
      Falha(item, texto,
            "grave as duas senhas de novo: velmora01 secrets --home " + ApplicationFolder());
      return;
    }
    Ok(item, std::string("legível só pelo dono; senhas de ") + kUsuarioPrimario + " e " +
                 kUsuarioReserva + " presentes");
  }

  // ---- the databases ----
  // Whether the ODBC driver a definition needs is registered with the driver manager.
  void Driver(const ConnectionDefinition& def) {
    const BackendKind tipo = BackendOf(def);
    if (tipo == BackendKind::SQLite) return;
    const DatabaseSettings cfg = ConfiguracaoBanco();
    std::string driver = cfg.mssqlDriver;
    if (tipo == BackendKind::OdbcSQLite)
      driver = cfg.sqliteOdbcDriver;
    else if (EqualsIgnoreCase(def.driver, "MySQL"))
      driver = cfg.mysqlDriver;
    if (!driversVistos_.insert(driver).second) return;
    const std::vector<std::string> drivers = DriversOdbc();
    const std::string item = "driver ODBC " + driver;
    if (std::any_of(drivers.begin(), drivers.end(),
                    [&](const std::string& d) { return EqualsIgnoreCase(d, driver); })) {
      Ok(item, "registrado");
      return;
    }
    std::string lista;
    for (const auto& d : drivers) lista += (lista.empty() ? "" : ", ") + d;
    Falha(item,
          "não registrado no gerenciador ODBC (registrados: " +
              (lista.empty() ? std::string("nenhum") : lista) + ")",
#ifdef _WIN32
          "instale o driver, ou nomeie um instalado em [DATABASE] ODBC_DRIVER");
#else
          "instale tdsodbc e registre-o (odbcinst -i -d), ou nomeie um registrado em "
          "[DATABASE] ODBC_DRIVER");
#endif
  }

  // Connects the definition and runs "select 1"; true when it answered.
  bool Sonda(const std::string& item, const std::string& definicao, const std::string& remedio) {
    const ConnectionDefinition def = LeDefinicaoConexao(definicao);
    Driver(def);
    const std::string erro = TConexaoPadrao::SondaDefinicao(definicao);
    const std::string onde = def.database + " em " + def.server;
    if (erro.empty()) {
      Ok(item, onde + ": conectado, select 1 respondeu");
      return true;
    }
    Falha(item, onde + ": " + erro, remedio);
    return false;
  }

  // A database the registry may leave out ("C", "T"): absent, the operations that need it fail,
  // which the line says.
  void BancoOpcional(const std::string& item, const std::string& codigo, const char* valores) {
    std::string definicao;
    try {
      definicao = conexao_.DefinicaoBanco(codigo);
    } catch (const std::exception&) {
      Ok(item, std::string("não configurado (") + valores + " no registro)");
      return;
    }
    Sonda(item, definicao,
          std::string("corrija ") + valores + " no registro, e o login " + login_.user +
              " nesse servidor");
  }

  void Bancos() {
    const std::string remedioLogin =
        std::string("confira o servidor e o banco no registro, o login (") + kUsuarioPrimario +
        " / " + kUsuarioReserva + ", velmora01 secrets) e o driver";
    // The head office under the login the start would end up with.
    ConectaMatrizComLogins(conexao_, login_, segredos_);
    std::string definicao;
    try {
      definicao = conexao_.DefinicaoBanco("M");
    } catch (const std::exception& e) {
      Falha("banco principal", e.what(), "defina instancia= e banco= no registro");
      return;
    }
    if (!Sonda("banco principal", definicao, remedioLogin)) return;
    instancia_ = LeDefinicaoConexao(definicao).server;
    try {
      LeIdentidadeInstalacao(conexao_, identidade_);
      if (identidade_.CNPJ.size() == 14)
        Ok("loja (tabela loja)", "CNPJ " + identidade_.CNPJ + ", " + identidade_.NomeFantasia);
      else
        Falha("loja (tabela loja)", "sem CNPJ de 14 dígitos no banco principal",
              "cadastre a loja no ERP");
    } catch (const std::exception& e) {
      Falha("loja (tabela loja)", e.what(), "confira o banco principal no registro");
    }
    TabelasDoServico();
    ConfiguracaoLocal();
    BancoOpcional("banco terminal", "T", "instancia_terminal e banco_terminal");
    BancoOpcional("banco caixa", "C", "instancia_caixa e banco_caixa");
    {
      const ServiceLogin& login = login_;
      const std::string banco = conexao_.RetornaBancoXML();
      Sonda("banco do semestre",
            MontaDefinicaoConexao(banco, login.user, login.password, instancia_, "MSSQL"),
            "crie " + banco + " em " + instancia_ + " (o ERP o cria a cada semestre)");
    }
    Lojas();
  }

  void TabelasDoServico() {
    std::vector<std::string> faltam;
    std::string primeiroErro;
    auto existe = [&](const std::string& tabela, const std::string& coluna) {
      try {
        ScopedLock lock(conexao_.TravaConexoes());
        auto q = conexao_.FDConexaoMatriz().OpenQuery(SqlExisteTabelaServico(tabela, coluna));
        q->Next();
        return true;
      } catch (const std::exception& e) {
        if (primeiroErro.empty()) primeiroErro = e.what();
        return false;
      }
    };
    for (const std::string& tabela : database::TabelasServico())
      if (!existe(tabela, {})) faltam.push_back(tabela);
    for (const CampoServico& campo : CamposServico())
      if (std::find(faltam.begin(), faltam.end(), campo.tabela) == faltam.end() &&
          !existe(campo.tabela, campo.coluna))
        faltam.push_back(campo.tabela + "." + campo.coluna);
    if (faltam.empty()) {
      Ok("tabelas do serviço",
         std::to_string(database::TabelasServico().size()) + " tabelas presentes");
      return;
    }
    std::string lista;
    for (const auto& f : faltam) lista += (lista.empty() ? "" : ", ") + f;
    Falha("tabelas do serviço", "faltam " + lista + " (" + primeiroErro + ")",
          "inicie o serviço uma vez (ele cria o que falta) com um login que possa criar tabelas");
  }

  void ConfiguracaoLocal() {
    try {
      const boost::json::object cfg = LeConfiguracaoLocal(conexao_, "S01", identidade_.CNPJ, Now(),
                                                          LeChavesConfiguracaoLocal());
      const auto& sc = cfg.at("serverconfig").as_array().at(0).as_object();
      porta_ = static_cast<int>(sc.at("port").to_number<int64_t>());
      Ok("cópia local da configuração", "válida, porta HTTP " + std::to_string(porta_));
    } catch (const std::exception& e) {
      // Not a failure on its own: the start takes the configuration from the central service.
      Ok("cópia local da configuração",
         std::string(e.what()) + " (o serviço depende do serviço central ao iniciar)");
    }
  }

  void Lojas() {
    ConexaoBanco catalogo;
    if (!conexao_.ConectaPalvoLojas(&catalogo)) {
      if (conexao_.RetornaMultiloja())
        Falha("PALVO_LOJAS", "não conectado (detalhes no log)",
              "crie PALVO_LOJAS na instância do registro, ou multiloja=NAO");
      else
        Ok("PALVO_LOJAS", "não conectado; multiloja desativado");
      return;
    }
    struct Loja {
      std::string id, cnpj, instancia, banco;
    };
    std::vector<Loja> lojas;
    try {
      auto q = catalogo.OpenQuery(sql_dialect::kLojasCatalogo);
      while (q->Next())
        lojas.push_back({q->DisplayText("id"), q->DisplayText("cnpj"), q->DisplayText("instancia"),
                         q->DisplayText("nome_banco")});
    } catch (const std::exception& e) {
      Falha("PALVO_LOJAS", e.what(), "confira a tabela loja de PALVO_LOJAS");
      return;
    }
    catalogo.Close();
    Ok("PALVO_LOJAS", std::to_string(lojas.size()) + " loja(s)");
    const ServiceLogin& login = login_;
    for (const Loja& l : lojas)
      Sonda("loja " + l.id + " (" + l.cnpj + ")",
            MontaDefinicaoConexao(l.banco, login.user, login.password, l.instancia, "MSSQL"),
            "corrija instancia e nome_banco da loja " + l.id + " em PALVO_LOJAS");
  }

  // ---- the central service ----
  void Central() {
    central::HttpTransfer transferencia;
    for (const auto& [nome, url] :
         {std::pair<const char*, std::string>{"QN_URL", rest_.QN_URL.get()},
          {"QN_URL_JSON", rest_.QN_URL_JSON.get()}}) {
      const std::string item = std::string("serviço central (") + nome + ")";
      central::HttpRequest pedido;
      pedido.url = url;
      pedido.connectTimeoutMs = opcoes_.tempoCentralMs;
      pedido.totalTimeoutMs = opcoes_.tempoCentralMs;
      pedido.caFile = rest_.CAFile.get();
      const central::HttpResult r = transferencia.Perform(pedido);
      if (!r.ok)
        Falha(item, url + ": " + r.error,
              "confira a rede, o proxy e o endereço em [CONFIG] " + std::string(nome) +
                  " (sem ele o serviço inicia da cópia local)");
      else if (r.status >= 500)
        Falha(item, url + ": respondeu HTTP " + std::to_string(r.status),
              "o serviço central está com problema; tente mais tarde");
      else
        Ok(item, url + ": respondeu HTTP " + std::to_string(r.status));
    }
  }

  // ---- the HTTP port ----
  // Binds the port as the server does (on `endereco`, or on every interface, IPv6 and IPv4
  // alike, when it is empty) and lets it go at once.
  static boost::system::error_code Liga(const std::string& endereco, int porta) {
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::acceptor aceitador(io);
    boost::system::error_code ec;
    asio::ip::tcp::endpoint ponto(asio::ip::tcp::v6(), static_cast<unsigned short>(porta));
    if (!endereco.empty()) {
      ponto.address(asio::ip::make_address(endereco, ec));
      if (ec) return ec;
    }
    aceitador.open(ponto.protocol(), ec);
    if (ec && endereco.empty()) {  // no IPv6 here
      ponto = asio::ip::tcp::endpoint(asio::ip::tcp::v4(), static_cast<unsigned short>(porta));
      aceitador.open(ponto.protocol(), ec);
    }
    if (!ec && ponto.address().is_v6()) aceitador.set_option(asio::ip::v6_only(false), ec);
    if (!ec) aceitador.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) aceitador.bind(ponto, ec);
    boost::system::error_code ignorado;
    aceitador.close(ignorado);
    return ec;
  }

  void Porta(const std::string& item, const std::string& endereco, int porta, const char* remedio) {
    const boost::system::error_code ec = Liga(endereco, porta);
    if (!ec) {
      Ok(item, "livre");
      return;
    }
    const DonoPorta dono = DonoPortaTcp(porta);
    if (dono.desteServico) {
      Ok(item, "em uso por este serviço, " + dono.descricao);
      return;
    }
    Falha(item,
          "em uso" + (dono.descricao.empty() ? std::string() : " por " + dono.descricao) + " (" +
              ec.message() + ")",
          remedio);
  }

  void PortaHttp() {
    // The addresses of [HTTP], read as the start reads them.
    const http::HttpSettings ajustes = LeConfiguracaoHttp(http::HttpSettings{});
    if (porta_ <= 0)
      Ok("porta HTTP", "não conhecida sem a cópia local (vem do serviço central)");
    else
      Porta("porta HTTP " + std::to_string(porta_), ajustes.bind_address, porta_,
            "pare o outro programa, ou mude a porta na configuração do servidor");
    if (ajustes.monitor_port > 0)
      Porta("porta de monitoramento " + std::to_string(ajustes.monitor_port),
            ajustes.monitor_address, ajustes.monitor_port,
            "pare o outro programa, ou mude [HTTP] MONITOR_PORT");
  }

  // ---- the clock ----
  void Relogio() {
    const DateTimeParts agora = DecodeDateTime(Now());
    if (agora.year < 2024 || agora.year > 2099)
      Falha("relógio", "ano " + std::to_string(agora.year),
            "acerte a data e a hora do sistema (timedatectl)");
    else
      Ok("relógio", FormatDateTimePattern("dd/mm/yyyy hh:nn:ss", Now()));
  }

  const std::function<void(const LinhaVerificacao&)>& saida_;
  const OpcoesVerificacao& opcoes_;
  int falhas_ = 0;
  // What the start fills in: the installation's identity and the login the head office took.
  TServerIdentity identidade_;
  ServiceLogin login_;
  TDMRest rest_{identidade_};
  TDMConexao conexao_{identidade_, login_};
  SegredosServico segredos_;
  std::set<std::string> driversVistos_;
  std::string instancia_;  // the head office's server instance
  int porta_ = 0;
};

}  // namespace

int VerificaInstalacao(const std::function<void(const LinhaVerificacao&)>& saida,
                       const OpcoesVerificacao& opcoes) {
  return Verificacao(saida, opcoes).Executa();
}

std::string TextoLinhaVerificacao(const LinhaVerificacao& l) {
  if (l.ok) return "ok     " + l.item + ": " + l.texto;
  return "FALHA  " + l.item + ": " + l.texto + " -> " + l.remedio;
}

}  // namespace velmora::service
