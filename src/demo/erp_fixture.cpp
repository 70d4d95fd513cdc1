#include "demo/erp_fixture.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "database/sqlite_connection.h"

namespace velmora::demo {

using namespace velmora::util;
using namespace velmora::database;

namespace {

using Row = std::vector<ParamValue>;

void Insere(Connection& c, const std::string& tabela, const std::vector<std::string>& colunas,
            const std::vector<Row>& linhas) {
  std::string sql = "INSERT INTO " + tabela + " (";
  std::string valores;
  for (size_t i = 0; i < colunas.size(); ++i) {
    if (i) {
      sql += ", ";
      valores += ", ";
    }
    sql += colunas[i];
    valores += ":" + colunas[i];
  }
  sql += ") VALUES (" + valores + ")";
  Params params(colunas.size());
  for (size_t i = 0; i < colunas.size(); ++i) params[i].name = colunas[i];
  for (const Row& linha : linhas) {
    for (size_t i = 0; i < colunas.size(); ++i) params[i].value = linha.at(i);
    c.ExecuteBatch(sql, params);
  }
}

ParamValue T(const char* s) { return std::string(s); }
ParamValue N() { return std::monostate{}; }
ParamValue I(int64_t v) { return v; }
ParamValue F(double v) { return v; }
ParamValue D(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  DateTimeParts p{y, m, d, h, n, s, 0};
  TDateTime v = 0;
  TryEncodeDateTime(p, v);
  return DateTimeValue{v};
}

void SemeiaReferencia(Connection& c) {
  using namespace dados_exemplo;
  Insere(c, "LOJA", {"COD_LOJA", "CNPJ", "RAZAO_SOCIAL", "NOME_REDUZIDO"},
         {{I(1), T(kCNPJ), T(kRazaoSocial), T(kNomeReduzido)}});
  Insere(c, "INTEGRADOR_WEB", {"ID", "REST_COD_BCO", "REST_REG_BCO"},
         {{I(1), T(kCodigoBanco), T(kRegistroBanco)}});
  Insere(c, "CONFIGURACAO", {"ID", "ESTOQUE", "DATA_INICIO_CONTROL_NEW_EST"},
         {{I(1), T("F"), D(2024, 1, 1)}});
  Insere(c, "SETOR", {"COD_SETOR", "DESCRICAO"}, {{I(1), T("Padaria")}, {I(2), T("Açougue")}});
  Insere(c, "FUNCIONARIO",
         {"COD_FUNC", "NOME", "CODIGO_BARRAS", "ID_FUNCAO", "FUNCAO", "COD_SETOR", "CHK_ATIVO"},
         {{I(1), T("João da Silva"), T("2000000000017"), I(10), T("Padeiro"), I(1), T("T")},
          {I(2), T("Maria Conceição"), T("2000000000024"), I(20), T("Açougueira"), I(2), T("T")},
          {I(3), T("Pedro Inativo"), T("2000000000031"), I(10), T("Padeiro"), I(1), T("F")},
          {I(4), T("Ana Sem Setor"), N(), N(), T("Estoquista"), N(), T("T")}});
  Insere(c, "SENHA", {"CODIGO", "FLG_ORIGEM", "SENHA", "NIVEL_ACESSO", "DATA_ALTERACAO"},
         {{I(1), T("F"), T("1234"), I(1), D(2024, 2, 10, 9, 30, 0)},
          {I(2), T("F"), T("abcd"), I(2), N()},
          {I(3), T("F"), T("3333"), I(1), N()},
          {I(4), T("F"), T("4444"), I(1), N()},
          {I(1), T("U"), T("1234"), I(9), N()}});
  Insere(c, "EST_TIPO", {"COD_TIPO_ESTOQUE", "DESCRICAO", "CHK_ATIVO"},
         {{I(1), T("LOJA"), T("T")},
          {I(2), T("DEPÓSITO"), T("T")},
          {I(3), T("PRODUÇÃO"), T("T")},
          {I(4), T("DESATIVADO"), T("F")}});
  Insere(c, "DEPARTAMENTO", {"COD_DEPART", "DESCRICAO"},
         {{I(1), T("Mercearia")}, {I(2), T("Padaria")}, {I(3), T("Hortifrúti")}});
  Insere(c, "SUB_DEPARTAMENTO", {"COD_DEPART", "COD_SUBDEPART", "DSC_SUBDEPART"},
         {{I(1), I(1), T("Grãos")}, {I(2), I(1), T("Pães")}, {I(3), I(1), T("Frutas")}});
  Insere(c, "FORNECEDOR", {"COD_FORN", "NOME", "CNPJ", "CHK_ATIVO", "ID_VERSAO"},
         {{I(1), T("Distribuidora Ação"), T("11.111.111/0001-11"), T("T"), F(1)},
          {I(2), T("Moinho Sul"), T("22.222.222/0001-22"), T("T"), F(2)}});
  Insere(c, "BARRAS_VINCULADA", {"CODIGO_BARRAS", "COD_PROD"}, {{T("7891111111111"), I(1)}});
  Insere(c, "TIPO_MOVIMENTACAO", {"COD_TIPO_MOV", "DESCRICAO"},
         {{I(1), T("Entrada")}, {I(2), T("Saída")}});
  Insere(c, "TIPO_MOVIMENTACAO_SAIDA", {"COD_TIPO_MOV_SAIDA", "DESCRICAO"},
         {{I(1), T("Venda")}, {I(2), T("Perda")}});
  Insere(c, "CONSUMO_TIPO_PERDA", {"COD_MOTIVO", "DESCRICAO"},
         {{I(1), T("Vencido")}, {I(2), T("Avariado")}});
  std::vector<Row> catalogo;
  const char* tabelas[] = {"VND_ITEM",       "ITEMS_ENTRADA",        "DEVOLUCAO",      "PRODUCAO",
                           "CONSUMO",        "INVENTARIO",           "TRANSFERE_ITEM", "TROCA_ITEN",
                           "TROCA_INTERNAS", "TRANSF_PROD_RETIRADO", "ENTRADA_ESTOQUE"};
  int64_t id = 1;
  for (const char* t : tabelas) catalogo.push_back({I(id++), T(t)});
  catalogo.push_back({I(27), T("REQUISICAO_ITEM")});  // not next in line, as on installations
  Insere(c, "CATALOGO_TABELAS", {"ID", "NOME"}, catalogo);
  Insere(c, "EST_CFG_PRODUTO_EXECAO", {"COD_PROD", "COD_TIPO_ESTOQUE"},
         {{I(3), I(2)}, {I(4), I(4)}});
  Insere(c, "EST_CFG_DEPARTAMENTO", {"COD_DEPART", "COD_SUB_DEPART", "COD_TIPO_ESTOQUE"},
         {{I(2), I(1), I(3)}});
  Insere(c, "TRANSFERE_TIPO", {"COD_TIPO", "DESCRICAO", "FLG_STATUS", "COD_ESTOQUE"},
         {{I(1), T("Saída da loja"), T("O"), I(1)},
          {I(2), T("Saída do depósito"), T("O"), I(2)},
          {I(3), T("Entrada na loja"), T("D"), I(1)},
          {I(4), T("Entrada no depósito"), T("D"), I(2)},
          {I(5), T("Entrada na produção"), T("D"), I(3)}});
  Insere(c, "RECEITA", {"COD_PROD", "QTDE_PRODUCAO_KG", "QTDE_PRODUCAO_UND"},
         {{I(2), F(5), F(50)}, {I(5), F(2.5), F(0)}});
}

void SemeiaDocumentos(Connection& c, int produtos) {
  if (produtos < 2) return;
  Insere(c, "ENTRADA_ESTOQUE",
         {"COD_ENTRADA", "COD_FORN", "COD_LOJA", "NUMERO_NF", "DATA_ENTRADA", "HORA"},
         {{I(1), I(1), I(1), T("NF-1001"), D(2024, 2, 1), D(2024, 2, 1, 10, 0, 0)}});
  Insere(c, "ITEMS_ENTRADA",
         {"COD_ENTRADA", "COD_ITEM_ENTRADA", "COD_PROD", "QUANTIDADE", "VLR_UNITARIO",
          "CHK_MOVE_EST", "CHK_EXCLUIDO", "CHK_ESTOQUE", "COD_ESTOQUE"},
         {{I(1), I(1), I(1), F(10), F(5.5), T("T"), T("F"), T("T"), I(1)}});
  Insere(c, "PRODUTO_MOVIMENTACAO",
         {"DATA_SERVER", "DATA", "COD_ESTOQUE", "COD_PROD", "QUANTIDADE", "FLG_TIPO_MOV",
          "ORIGEM_TABELA", "ORIGEM_TELA", "DOCUMENTO_NOTA", "DOCUMENTO_ITEM", "CHK_PROD_ESTOQUE"},
         {{D(2024, 2, 1, 10, 0, 0), D(2024, 2, 1, 10, 0, 0), I(1), I(1), F(10), T("E"), I(2),
           T("INT_ENTRADA"), I(1), I(1), T("T")},
          {D(2024, 2, 2, 11, 0, 0), D(2024, 2, 2, 11, 0, 0), I(1), I(1), F(3), T("S"), I(5),
           T("TIRSA_CONSUMO"), I(1), I(1), T("T")},
          {D(2024, 2, 3, 12, 0, 0), D(2024, 2, 3, 12, 0, 0), I(2), I(2), F(5), T("E"), I(4),
           T("INT_PRODUCAO"), I(1), I(1), T("T")}});
  Insere(c, "PRODUCAO_PEDIDO_NOTA",
         {"NUMERO", "DATA_PRODUCAO", "DATA_LANCAMENTO", "HORA", "COD_RESPONSAVEL", "COD_LOJA"},
         {{I(1), D(2024, 3, 5), D(2024, 3, 4), D(2024, 3, 4, 7, 0, 0), I(1), I(1)}});
  Insere(c, "PRODUCAO_PEDIDO_ITEM",
         {"NUMERO", "COD_PROD", "COD_FUNC", "QTDE_PEDIDA", "QTDE_PRODUZIDA", "COD_LOJA"},
         {{I(1), I(2), I(1), F(10), F(0), I(1)}});
}

void SemeiaProdutos(Connection& c, int produtos) {
  using namespace dados_exemplo;
  const std::vector<std::string> colunas = {
      "COD_PROD",      "DESCRICAO", "CODIGO_BARRAS",     "FLG_UNIDADE_VENDA", "FLG_UNIDADE_COMPRA",
      "CHK_ATIVO",     "VLR_PRECO", "VLR_ULTIMO_CUSTO",  "COD_DEPART",        "COD_SUBDEPART",
      "COD_SECAO",     "COD_FORN",  "QTDE_ESTOQUE_LOJA", "QTDE_DEPOSITO",     "QTDE_ESTOQUE_IDEAL",
      "DATA_CADASTRO", "ID_VERSAO"};
  std::vector<Row> linhas;
  linhas.reserve(static_cast<size_t>(produtos));
  for (int i = 1; i <= produtos; ++i) {
    const double preco = 1.99 + (i % 50) * 0.5;
    const bool semEstoque = i % 7 == 0;
    linhas.push_back(
        {I(i), DescricaoProduto(i), BarrasProduto(i), T(i % 3 == 0 ? "KG" : "UN"),
         T(i % 3 == 0 ? "KG" : "CX"), T(i % 10 == 0 ? "F" : "T"), F(preco), F(preco * 0.625),
         I(i % 3 + 1), I(1), I(1), I(i % 2 + 1), semEstoque ? N() : F((i * 3) % 100 + 0.5),
         semEstoque ? N() : F(10), F(20),
         i % 2 ? D(2024, 1, (i - 1) % 28 + 1, 8, 30, 15) : D(2024, 1, (i - 1) % 28 + 1),
         F(i + 0.25)});
  }
  Insere(c, "PRODUTO", colunas, linhas);
}

// Runs f in a transaction of its own, or in the caller's when one is open.
void EmTransacao(Connection& c, const std::function<void()>& f) {
  if (c.InTransaction()) {
    f();
    return;
  }
  c.StartTransaction();
  try {
    f();
    c.Commit();
  } catch (...) {
    try {
      c.Rollback();
    } catch (...) {
    }
    throw;
  }
}

std::string NovoArquivo(const std::string& folder, const std::string& nome) {
  std::filesystem::create_directories(folder);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += nome + ".db";
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  return path;
}

}  // namespace

namespace dados_exemplo {

std::string DescricaoProduto(int i) {
  static const char* nomes[] = {"Café Torrado 500g",  "Pão Francês",      "Açúcar Cristal 1kg",
                                "Feijão Carioca 1kg", "Arroz Tipo 1 5kg", "Leite Integral 1L",
                                "Óleo de Soja 900ml", "Maçã Gala",        "Farinha de Trigo 1kg",
                                "Biscoito Água e Sal"};
  std::string d = nomes[(i - 1) % 10];
  if (i > 10) {
    d += ' ';
    d += std::to_string(i);
  }
  return d;
}

std::string BarrasProduto(int i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "789%010d", i);
  return buf;
}

}  // namespace dados_exemplo

void ExecutaScript(Connection& c, const std::string& script) {
  if (c.Dialect() == SqlDialect::SQLite) {
    c.ExecuteBatch(script);
    return;
  }
  std::istringstream in(script);
  std::string line, batch;
  auto flush = [&] {
    if (batch.find_first_not_of(" \t\r\n") != std::string::npos) c.ExecuteBatch(batch);
    batch.clear();
  };
  while (std::getline(in, line)) {
    std::string t = line;
    while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.pop_back();
    if (t == "GO" || t == "go")
      flush();
    else
      batch += line + "\n";
  }
  flush();
}

void CriaEsquemaERP(Connection& c) { ExecutaScript(c, EsquemaERP(c.Dialect())); }

void CriaEsquemaPalvoLojas(Connection& c) { ExecutaScript(c, EsquemaPalvoLojas(c.Dialect())); }

void SemeiaBancoERP(Connection& c, int produtos) {
  EmTransacao(c, [&] {
    SemeiaReferencia(c);
    SemeiaProdutos(c, produtos);
    SemeiaDocumentos(c, produtos);
  });
}

void SemeiaPalvoLojas(Connection& c, const std::vector<LojaCatalogo>& lojas) {
  std::vector<Row> linhas;
  for (const LojaCatalogo& l : lojas)
    linhas.push_back({I(l.id), l.cnpj, l.razaoSocial, l.nomeBanco, l.instancia,
                      T(l.ativo ? "T" : "F"), T(l.empresaReal ? "T" : "F")});
  EmTransacao(c, [&] {
    Insere(
        c, "LOJA",
        {"ID", "CNPJ", "RAZAO_SOCIAL", "NOME_BANCO", "INSTANCIA", "FLG_ATIVO", "FLG_EMPRESA_REAL"},
        linhas);
  });
}

void CriaBancoSQLiteERP(const std::string& folder, const std::string& nome, int produtos) {
  SqliteConnection c;
  c.OpenFile(NovoArquivo(folder, nome), true);
  // Write-ahead logging lets readers go on while a request writes. A new file needs no
  // durability until it is complete: one transaction, no syncs.
  c.ExecuteBatch("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
  EmTransacao(c, [&] {
    CriaEsquemaERP(c);
    SemeiaBancoERP(c, produtos);
  });
}

void CriaBancoSQLiteLojas(const std::string& folder, const std::vector<LojaCatalogo>& lojas) {
  SqliteConnection c;
  c.OpenFile(NovoArquivo(folder, "PALVO_LOJAS"), true);
  c.ExecuteBatch("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
  EmTransacao(c, [&] {
    CriaEsquemaPalvoLojas(c);
    SemeiaPalvoLojas(c, lojas);
  });
}

void CriaBancoDemo(const std::string& folder, int produtos) {
  CriaBancoSQLiteERP(folder, "BancoPalvoMatriz", produtos);
  CriaBancoSQLiteLojas(folder, {{1, "12345678000190", dados_exemplo::kRazaoSocial,
                                 "BancoPalvoMatriz", "sqlite:" + folder, true, true}});
}

}  // namespace velmora::demo
