#pragma once
// The statements of the business operations, kept together: the stock ledger's sources, totals
// and marking statements, its document tables, and the statements of the stock-collector
// postings and reads. Every text exists for SQL Server (T-SQL, the reference) and, where the
// dialects differ, as an SQLite equivalent; callers pick by the connection's dialect.
//
// Values that the texts take from outside go in as bound :parameters; the few "%d" places take
// integers the caller has already parsed.
#include <string>
#include <string_view>
#include <vector>

#include "util/sql_builder.h"

namespace velmora::operations {
namespace const_sql {

// ---- Stock movement ledger: batch sources ----

// One of the five tables whose pending rows the batch books.
struct FonteMovimentacao {
  const char* nome;      // upper case, as looked up
  const char* fonte;     // source statement (QTDE_SAIDA, COD_PROD, DOC_NOTA, DOC_ITEM, ...)
  const char* juncao;    // "TABLE AS alias|alias|match conditions" of the totals statement
  const char* marcacao;  // marks the source rows booked
};

// The source of that upper-cased name for the dialect, or nullptr.
const FonteMovimentacao* BuscaFonte(std::string_view nomeMaiusculo, util::SqlDialect dialect);
// The names of the five sources, in their order.
std::vector<std::string> NomesFontes();

// The totals statement of a source for the stock column: adds the source's movements not yet
// counted to the product totals and marks them counted, in one text.
std::string TotaisFonte(const FonteMovimentacao& fonte, const std::string& coluna,
                        util::SqlDialect dialect);

// One pending movement of the batch: "if not exists (...) insert ..." in T-SQL, the guarded
// "insert ... select ... where not exists (...)" in SQLite. `estorno` adds CHK_PROD_ESTOQUE 'F'
// (the reversal of a cancelled row). Every value but `data` and `codigo` is a number already.
struct MovimentoPendente {
  std::string data, codEstoque, codProd, quantidade, tipo, idTabela, codigo, docNota, docItem;
};
std::string InsereMovimentoPendente(const MovimentoPendente& m, bool estorno,
                                    util::SqlDialect dialect);

// Aliased to its own name: SQLite would answer the column in the case the table declares.
inline constexpr const char* kConfiguracaoEstoque = "select estoque as estoque from configuracao";

// ---- Stock movement ledger: single booking ----

// The marking statement of a document table ("%d": the document number), or nullptr when the
// upper-cased name is not one of the ten.
const char* MarcacaoDocumento(std::string_view nomeMaiusculo);
// The names of the ten document tables, in their order.
std::vector<std::string> TabelasDocumento();

// Stock type of a product by the ledger's rule (no check of the type's state); "%d": product.
std::string TipoEstoqueProduto(util::SqlDialect dialect, int codProd);
// ID of a source table in the catalogue; the name goes in between apostrophes (doubled).
std::string IdTabelaCatalogo(util::SqlDialect dialect, const std::string& tabela);

// One movement with bound values (:DATA, :COD_ESTOQUE, :COD_PROD, :QUANTIDADE, :FLG_TIPO_MOV,
// :ORIGEM_TABELA, :ORIGEM_TELA, :DOCUMENTO_NOTA, :DOCUMENTO_ITEM), DATA_SERVER by the database.
std::string InsereMovimentacao(util::SqlDialect dialect);
inline constexpr const char* kAtualizaQuantidadeMovimentacao =
    "update PRODUTO_MOVIMENTACAO set QUANTIDADE = :QUANTIDADE where ID = :ID";
std::string IdMovimentacao(util::SqlDialect dialect);  // :FLG_TIPO_MOV, :DOCUMENTO_NOTA

// ---- Employee login and reads ----
// The reads the apps receive answer the same member names on both backends: the SQLite texts
// alias each plain column reference to the name SQL Server gives it.

std::string LoginFuncionario(util::SqlDialect dialect);  // :cod_func, :senha
inline constexpr const char* kBuscarProdutos = "SELECT * FROM PRODUTO WHERE chk_ativo = 'T' ";
inline constexpr const char* kBuscarFornecedores =
    "SELECT * FROM FORNECEDOR left join FORNECEDOR_VENDEDOR on FORNECEDOR.cod_forn = "
    "FORNECEDOR_VENDEDOR.cod_forn ";
inline constexpr const char* kBuscarDepartamentos = "SELECT * FROM DEPARTAMENTO ";
inline constexpr const char* kBuscarSubDepartamentos = "SELECT * FROM SUB_DEPARTAMENTO ";
inline constexpr const char* kBuscarTiposEstoque = "SELECT * FROM EST_TIPO WHERE chk_ativo = 'T' ";
inline constexpr const char* kBuscarTiposMovimentacao = "SELECT * FROM TIPO_MOVIMENTACAO ";
inline constexpr const char* kBuscarTiposMovimentacaoSaida =
    "SELECT * FROM TIPO_MOVIMENTACAO_SAIDA ";
inline constexpr const char* kBuscarTiposPerda = "SELECT * FROM CONSUMO_TIPO_PERDA ";
inline constexpr const char* kBuscarBarrasVinculadas = "SELECT * FROM BARRAS_VINCULADA ";

// The stock query of the products that satisfy `condicao` (appended as it is).
std::string ConsultarEstoque(util::SqlDialect dialect, const std::string& condicao);

// ---- Inventory ----

std::string BuscarInventario(util::SqlDialect dialect);   // :data, :id_estoque
std::string ProximoInventario(util::SqlDialect dialect);  // column maxinv
// Inserts the count or updates the existing one; parameters :COD_PROD, :QUANTIDADE,
// :COD_ESTOQUE, :COD_MOTIVO, :DATA, :COD_INV, :ID_PRODUTO_MOV.
std::string GravaInventario(util::SqlDialect dialect);

// ---- Transfers ----

std::string ProximaNotaTransferencia(util::SqlDialect dialect);  // column nt
std::string ProximoItemTransferencia(util::SqlDialect dialect);  // column it
inline constexpr const char* kInsereNotaTransferencia =
    "INSERT INTO TRANSFERE_NOTA (COD_NOTA, DATA, COD_FUNC, COD_ORIG, COD_DEST, COD_LOJA) VALUES "
    "(:p0, :p1, :p2, :p3, :p4, 1) ";
// Total, origin and destination transfer types of the note :COD_NOTA.
std::string AtualizaNotaTransferencia(util::SqlDialect dialect);
inline constexpr const char* kItensPendentesTransferencia =
    "select COD_ITEM, COD_PROD, QUANTIDADE, COD_ORIG, COD_DEST from TRANSFERE_ITEM "
    "where COD_NOTA = :COD_NOTA and CHK_ESTOQUE = 'P' order by ITEM";

// The active stock type of a product (transfers, consumption), as an expression without the
// enclosing parentheses; 1 when the product has none.
std::string TipoEstoqueAtivoProduto(util::SqlDialect dialect, long long codProd);
inline constexpr const char* kEstoqueLoja =
    "(select COD_TIPO_ESTOQUE from EST_TIPO where descricao = 'LOJA')";
std::string CustoProdutoTransferencia(long long codProd);  // "(select VLR_ULTIMO_CUSTO ...)"
std::string TotalItemTransferencia(long long codProd, const std::string& quantidade);

// ---- Consumption and loss ----

std::string ProximoConsumo(
    util::SqlDialect dialect);  // "(select isnull(max(cod_consumo),0)+1 ...)"
std::string CustoProdutoConsumo(util::SqlDialect dialect, long long codProd);

// ---- Indexes the statements are written to use ----

// An index on one of the ERP's tables that the service's statements need to touch only the rows
// they concern (the ledger's pending rows, a document's movements, a note's items); without it a
// posting reads the whole table inside its transaction while the other writers wait. The demo
// schema and the test fixtures create them; `velmora01 statements --indexes` prints them for
// the database administrator. The next-number reads (max(X)+1) are served by the primary keys
// (COD_CONSUMO, COD_INV, COD_NOTA, NUMERO) or by an index listed here (TRANSFERE_ITEM.ITEM).
struct IndiceERP {
  const char* nome;     // index name
  const char* tabela;   // table, upper case
  const char* colunas;  // "A, B", in key order
  const char* uso;      // the statements it serves
};
const std::vector<IndiceERP>& IndicesERP();
// "CREATE INDEX nome ON tabela (colunas)": the same text in both dialects.
std::string CriaIndice(const IndiceERP& indice);

// ---- Product lookup ----

std::string ConsultarProduto(util::SqlDialect dialect);  // :cod_prod, :codigo

}  // namespace const_sql

}  // namespace velmora::operations
