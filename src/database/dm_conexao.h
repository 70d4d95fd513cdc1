#pragma once
// The service's connection module: the connection module plus the scripts of the service's own
// tables and their verification, run once at start-up on the head-office connection.
#include <string>
#include <vector>

#include "database/conexao_padrao.h"

namespace velmora::database {
class TDMConexao : public TConexaoPadrao {
 public:
  TDMConexao(const core::TServerIdentity& identidade, const core::ServiceLogin& login,
             std::unique_ptr<ProvedorConexao> provedor = CriaProvedorPlataforma());

  // The SQL Server scripts, as lists of lines (the SQLite forms are chosen at run time from the
  // head-office connection's dialect).
  std::vector<std::string> SQL_EstruturaServico;
  std::vector<std::string> SQL_CreateTables;
  std::vector<std::string> SQL_CreateFields;

  // Creates every missing table and column of the service on FDConexaoMatriz; the first script
  // that fails stops it and is logged ("Erro ao verificar estrutura do servidor: ...").
  void VerificarEstruturaServico();
};

}  // namespace velmora::database
