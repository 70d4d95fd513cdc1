#pragma once
// The ERP fixture: the subset of the ERP's schema the service uses (fixtures/erp), and a
// deterministic seed-data generator for tests, the demo and the benchmarks. Works on any
// Connection in either dialect.
#include <string>
#include <vector>

#include "database/connection.h"

namespace velmora::demo {
std::string EsquemaERP(util::SqlDialect dialect);
std::string EsquemaPalvoLojas(util::SqlDialect dialect);

// Runs a script: on SQLite as one batch; on SQL Server batch by batch, split at "GO" lines.
void ExecutaScript(database::Connection& connection, const std::string& script);

void CriaEsquemaERP(database::Connection& connection);
void CriaEsquemaPalvoLojas(database::Connection& connection);

// The deterministic data set (what tests may rely on).
namespace dados_exemplo {
inline constexpr const char* kCNPJ = "12.345.678/0001-90";
inline constexpr const char* kRazaoSocial = "Mercado Palvo Comércio de Alimentos Ltda";
inline constexpr const char* kNomeReduzido = "Mercado Palvo";
inline constexpr const char* kCodigoBanco = "001";
inline constexpr const char* kRegistroBanco = "REG-0001";
// Product i (1-based): description, barcode "789" + i in 10 digits, active unless i % 10 == 0,
// no stock quantities (stock total null) when i % 7 == 0.
std::string DescricaoProduto(int i);
std::string BarrasProduto(int i);
}  // namespace dados_exemplo

// Inserts the reference data (store, employees, passwords, sectors, stock types, departments,
// suppliers, catalogue of tables, a few movements and documents) and products 1..produtos, in
// one transaction.
void SemeiaBancoERP(database::Connection& connection, int produtos);

struct LojaCatalogo {
  int id = 0;
  std::string cnpj;
  std::string razaoSocial;
  std::string nomeBanco;
  std::string instancia;
  bool ativo = true;
  bool empresaReal = true;
};
void SemeiaPalvoLojas(database::Connection& connection, const std::vector<LojaCatalogo>& lojas);

// Creates <folder>/<nome>.db (replacing an existing file) with the ERP schema and data.
void CriaBancoSQLiteERP(const std::string& folder, const std::string& nome, int produtos);
// Creates <folder>/PALVO_LOJAS.db (replacing an existing file) listing the stores.
void CriaBancoSQLiteLojas(const std::string& folder, const std::vector<LojaCatalogo>& lojas);

// The demo installation's databases in `folder`: BancoPalvoMatriz.db with `produtos` products,
// and PALVO_LOJAS.db listing it on the instance "sqlite:<folder>".
void CriaBancoDemo(const std::string& folder, int produtos);

}  // namespace velmora::demo
