#include "database/sql_dialect.h"

namespace sql_dialect {

std::string MultilojaId(bool forcarEmpresaReal) {
  std::string sql =
      "select ID from LOJA where (NOME_BANCO = :banco or CNPJ = :banco) and FLG_ATIVO = 'T'";
  if (forcarEmpresaReal) sql += " and FLG_EMPRESA_REAL = 'T'";
  return sql;
}

std::string PosicaoEstoqueProd(SqlDialect dialect, int ini, int fin) {
  if (dialect == SqlDialect::TSql)
    return "exec SP_PALVO_POSICAO_ESTOQUE_PROD " + std::to_string(ini) + ", " +
           std::to_string(fin) + " ";
  return "SELECT P.COD_PROD, P.DESCRICAO, M.COD_ESTOQUE, T.DESCRICAO AS DESC_ESTOQUE, "
         "SUM(CASE WHEN M.FLG_TIPO_MOV = 'E' THEN M.QUANTIDADE "
         "WHEN M.FLG_TIPO_MOV = 'S' THEN 0 - M.QUANTIDADE ELSE 0 END) AS QTDE "
         "FROM PRODUTO P INNER JOIN PRODUTO_MOVIMENTACAO M ON M.COD_PROD = P.COD_PROD "
         "LEFT JOIN EST_TIPO T ON T.COD_TIPO_ESTOQUE = M.COD_ESTOQUE "
         "WHERE P.COD_PROD BETWEEN " +
         std::to_string(ini) + " AND " + std::to_string(fin) +
         " GROUP BY P.COD_PROD, P.DESCRICAO, M.COD_ESTOQUE, T.DESCRICAO "
         "ORDER BY P.COD_PROD, M.COD_ESTOQUE";
}

std::string EstoqueTotal(SqlDialect dialect, const std::string& argument) {
  return (dialect == SqlDialect::TSql ? "dbo.UDF_PALVO_ESTOQUE_TOTAL(" : "UDF_PALVO_ESTOQUE_TOTAL(") +
         argument + ")";
}

}  // namespace sql_dialect
