#pragma once
// The demo installation: a complete installation on SQLite in one folder (the ERP's databases
// with thousands of products, the registry file, the settings file with central-service URLs
// that fail fast, a secrets file and a configuration imported as the local copy), created on the
// first run and reused afterwards, so a new user sees the service answer without SQL Server or
// the central service.
#include <string>
#include <vector>

namespace velmora::service {
struct ContaDemo {
  std::string papel;
  std::string usuario;
  std::string senha;
};

struct InstalacaoDemo {
  std::string pasta;  // absolute, ending with '/'
  int porta = 8080;
  std::vector<ContaDemo> contas;  // the apps' account first, then the administrator's
  bool reutilizada = false;       // the databases were already there
};

inline constexpr int kProdutosDemo = 5000;

// Prepares (or updates) the folder and imports the configuration as the local copy. Sets the
// application folder to it. Throws std::runtime_error.
InstalacaoDemo PreparaDemo(const std::string& pasta, int porta, int produtos = kProdutosDemo);

// What to paste to try the service.
std::string ExemplosDemo(const InstalacaoDemo& demo);

// `config import FILE`: stores the file's configuration (LeArquivoConfiguracao) as the local copy
// of the installation whose head-office database the registry file names; returns its CNPJ.
std::string ImportaConfiguracao(const std::string& arquivo);

}  // namespace velmora::service
