/*
 * Brings the service's own tables up to date through the head-office connection, choosing the
 * scripts by its dialect. SQL Server runs the three scripts held as members; SQLite runs two built
 * on the spot and then checks column by column.
 */
#include "database/dm_conexao.h"

#include "database/service_schema.h"
#include "logging/log.h"

namespace velmora::database {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;

TDMConexao::TDMConexao(const TServerIdentity& identidade, const ServiceLogin& login,
                       std::unique_ptr<ProvedorConexao> provedor)
    : TConexaoPadrao(identidade, login, std::move(provedor)),
      SQL_EstruturaServico(ScriptEstruturaServico(SqlDialect::TSql)),
      SQL_CreateTables(ScriptCreateTables(SqlDialect::TSql)),
      SQL_CreateFields(ScriptCreateFields(SqlDialect::TSql)) {}

// Holds the connections' lock for the whole check. A failure is logged and not rethrown, so the
// caller gets no sign of it and the remaining steps are skipped.
void TDMConexao::VerificarEstruturaServico() {
  ScopedLock trava(TravaConexoes());
  try {
    if (FDConexaoMatriz().Dialect() == SqlDialect::TSql) {
      for (const auto* script : {&SQL_EstruturaServico, &SQL_CreateTables, &SQL_CreateFields})
        FDConexaoMatriz().ExecuteBatch(JuntaLinhas(*script));
      return;
    }
    FDConexaoMatriz().ExecuteBatch(JuntaLinhas(ScriptEstruturaServico(SqlDialect::SQLite)));
    FDConexaoMatriz().ExecuteBatch(JuntaLinhas(ScriptCreateTables(SqlDialect::SQLite)));
    // SQLite scripts cannot test for a column: each missing one is added here.
    for (const CampoServico& campo : CamposServico()) {
      auto q = FDConexaoMatriz().OpenQuery(
          kColunaExisteSQLite,
          {TextParam("tabela", campo.tabela), TextParam("coluna", campo.coluna)});
      const bool existe = q->Next();
      // Ends the query before the table is altered on the same connection.
      q.reset();
      if (!existe) FDConexaoMatriz().ExecuteBatch(AdicionaColunaSQLite(campo));
    }
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao verificar estrutura do servidor: ") + e.what());
  }
}

}  // namespace velmora::database
