#pragma once
// The read operations of the field apps: employee login, the generic table read, the nine
// catalogue reads and the stock position. Each takes a slot of the given connection module's
// pool for the request's key, runs one statement on the database `banco` names and reports its
// rows (the JSON table result's text) or its Falha, never raising; the methods render the answer.
// `select` and `filtro` are the app's own column list and condition and go into the statement as
// written; every other value is bound.
#include <boost/json.hpp>
#include <string>

#include "database/connection.h"
#include "operations/operacao.h"

namespace velmora::operations {
// jaReq: [{"banco","cnpj","cod_func","senha"}]. One row (without the password) for a valid login,
// none for a wrong code or password or an inactive employee; SemConexao when the database cannot
// be reached; "Erro ao procurar credenciais no banco: " and the reason (logged) when the statement
// fails.
Resultado<boost::json::array> LoginFuncionario(database::TConexaoPadrao& modulo,
                                               const boost::json::array& jaReq,
                                               const std::string& key);
// The database selector the login of jaReq runs on: its `banco`, or its `cnpj` when that is empty.
std::string BancoLoginFuncionario(const boost::json::array& jaReq);

// "SELECT <select> FROM <tabela>[ WHERE <filtro>]"; on failure a Falha without a motivo (the
// reason is logged; the app's answer is []).
ResultadoLeitura BuscarTabela(database::TConexaoPadrao& modulo, const std::string& banco,
                              const std::string& tabela, const std::string& select,
                              const std::string& key, const std::string& filtro);

// The base statement with `select` in place of its first "*" and `filtro` appended, read as
// LeituraComErro reads ("Erro ao buscar registros: " before a failure's reason).
ResultadoLeitura BuscarRegistros(database::TConexaoPadrao& modulo, const std::string& base,
                                 const std::string& banco, const std::string& select,
                                 const std::string& key, const std::string& filtro);
// The statements BuscarTabela and BuscarRegistros run. On SQLite the plain column references of
// `select` are aliased to the names SQL Server answers (sql_dialect::AliasPlainColumns).
std::string MontaSQLTabela(const std::string& tabela, const std::string& select,
                           const std::string& filtro, util::SqlDialect dialect);
std::string MontaSQLRegistros(const std::string& base, const std::string& select,
                              const std::string& filtro,
                              util::SqlDialect dialect = util::SqlDialect::TSql);

ResultadoLeitura BuscarProdutos(database::TConexaoPadrao& modulo, const std::string& banco,
                                const std::string& select, const std::string& filtro,
                                const std::string& key);
ResultadoLeitura BuscarFornecedores(database::TConexaoPadrao& modulo, const std::string& banco,
                                    const std::string& select, const std::string& filtro,
                                    const std::string& key);
ResultadoLeitura BuscarDepartamentos(database::TConexaoPadrao& modulo, const std::string& banco,
                                     const std::string& select, const std::string& filtro,
                                     const std::string& key);
ResultadoLeitura BuscarSubDepartamentos(database::TConexaoPadrao& modulo, const std::string& banco,
                                        const std::string& select, const std::string& filtro,
                                        const std::string& key);
ResultadoLeitura BuscarTiposEstoque(database::TConexaoPadrao& modulo, const std::string& banco,
                                    const std::string& select, const std::string& filtro,
                                    const std::string& key);
ResultadoLeitura BuscarTiposMovimentacao(database::TConexaoPadrao& modulo, const std::string& banco,
                                         const std::string& select, const std::string& filtro,
                                         const std::string& key);
ResultadoLeitura BuscarTiposMovimentacaoSaida(database::TConexaoPadrao& modulo,
                                              const std::string& banco, const std::string& select,
                                              const std::string& filtro, const std::string& key);
ResultadoLeitura BuscarTiposPerda(database::TConexaoPadrao& modulo, const std::string& banco,
                                  const std::string& select, const std::string& filtro,
                                  const std::string& key);
ResultadoLeitura BuscarBarrasVinculadas(database::TConexaoPadrao& modulo, const std::string& banco,
                                        const std::string& select, const std::string& filtro,
                                        const std::string& key);

// The stock position of the products `filtro` selects (none read for an empty one), and of the
// products from codProdIni to codProdFin: SemConexao without a connection; on failure "Erro ao
// realizar consulta [detalhada] de estoque: " and the chained reason (logged) as motivo.
ResultadoLeitura ConsultarPosicaoEstoque(database::TConexaoPadrao& modulo, const std::string& banco,
                                         const std::string& filtro, const std::string& key);
ResultadoLeitura ConsultarPosicaoEstoqueDetalhado(database::TConexaoPadrao& modulo,
                                                  const std::string& banco,
                                                  const std::string& codProdIni,
                                                  const std::string& codProdFin,
                                                  const std::string& key);

// These raise (std::runtime_error) with their chained message on failure; the two reading through
// `modulo` answer SemConexao without a connection.
ResultadoLeitura ConsultarProdutoEstoque(database::TConexaoPadrao& modulo,
                                         const boost::json::object& parametros,
                                         const std::string& key);
ResultadoLeitura ConsultarProdutoEstoqueDetalhado(database::TConexaoPadrao& modulo,
                                                  const boost::json::object& parametros,
                                                  const std::string& key);
std::string ConsultarEstoque(const std::string& condicao, database::Connection& conexao,
                             const database::Params& params = {});
std::string ConsultarEstoqueDetalhado(const std::string& primeiro, const std::string& ultimo,
                                      database::Connection& conexao);

}  // namespace velmora::operations
