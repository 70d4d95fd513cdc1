#pragma once
// Sixteen clients posting inventory counts, consumptions and transfers at the same time, and the
// checks afterwards: every answered posting is in the database exactly once, no two postings drew
// the same number, every product total equals its start plus its counted movements and no
// movement is counted twice. The caller says how a client posts (in-process or over HTTP).
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace postagens_concorrentes {

enum class Tipo { Inventario, Consumo, Transferencia };

constexpr int kClientes = 16;
constexpr int kPostagens = 100;  // per client, the three kinds in turn
inline const int kProdutos[] = {1, 2, 4, 5};

// Per client: a poster made on that client's thread, called with the kind and the rows, that
// answers the posting's text.
using Postador = std::function<std::string(Tipo, boost::json::array&)>;
using FabricaPostador = std::function<Postador(int cliente)>;

inline void Roda(const FabricaPostador& fabrica,
                 const std::function<long long(const std::string&)>& numero,
                 const std::function<double(const std::string&)>& decimal) {
  namespace json = boost::json;
  std::map<int, double> inicio;
  for (int p : kProdutos)
    inicio[p] =
        decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = " + std::to_string(p));
  const long long ultimoMovimento = numero("select max(ID) from PRODUTO_MOVIMENTACAO");
  struct Resultado {
    int inventarios = 0, consumos = 0;
    std::vector<std::string> notas;
    std::vector<std::string> erros;
  };
  std::vector<Resultado> resultados(kClientes);
  std::atomic<int> prontos{0};
  std::vector<std::thread> clientes;
  for (int c = 0; c < kClientes; ++c) {
    clientes.emplace_back([&, c] {
      Resultado& r = resultados[static_cast<size_t>(c)];
      Postador posta = fabrica(c);
      ++prontos;
      while (prontos.load() < kClientes) std::this_thread::yield();  // start together
      for (int i = 0; i < kPostagens; ++i) {
        const int quantidade = c * kPostagens + i + 1;  // unique per posting
        const std::string produto = std::to_string(kProdutos[(c + i) % 4]);
        const std::string q = std::to_string(quantidade);
        json::array req;
        std::string resposta;
        switch (i % 3) {
          case 0:
            req.push_back({{"COD_INV", 0},
                           {"COD_PROD", produto},
                           {"QUANTIDADE", q},
                           {"COD_ESTOQUE", "1"},
                           {"DATA", "01/07/2024"}});
            resposta = posta(Tipo::Inventario, req);
            if (resposta == "777") ++r.inventarios;
            break;
          case 1:
            req.push_back({{"cod_prod", produto}, {"QUANTIDADE", q}});
            resposta = posta(Tipo::Consumo, req);
            if (resposta == "777") ++r.consumos;
            break;
          default:
            req.push_back({{"cod_prod", produto}, {"quantidade", q}, {"cod_orig", 2}});
            resposta = posta(Tipo::Transferencia, req);
            if (!resposta.empty() && resposta.find_first_not_of("0123456789") == std::string::npos)
              r.notas.push_back(resposta);
            else
              r.erros.push_back(resposta);
            continue;
        }
        if (resposta != "777") r.erros.push_back(resposta);
      }
    });
  }
  for (auto& t : clientes) t.join();

  int inventarios = 0, consumos = 0;
  std::set<std::string> notas;
  size_t respostasNota = 0;
  for (const Resultado& r : resultados) {
    for (const std::string& e : r.erros) ADD_FAILURE() << "posting failed: " << e;
    inventarios += r.inventarios;
    consumos += r.consumos;
    respostasNota += r.notas.size();
    notas.insert(r.notas.begin(), r.notas.end());
  }
  const int porTipo = kClientes * ((kPostagens + 2) / 3);
  EXPECT_EQ(inventarios, porTipo);
  EXPECT_EQ(consumos, kClientes * ((kPostagens + 1) / 3));
  EXPECT_EQ(respostasNota, notas.size()) << "two transfers answered the same note";

  // Inventory: one count per answer, each with its own number and its own 'I' movement.
  EXPECT_EQ(numero("select count(*) from INVENTARIO"), inventarios);
  EXPECT_EQ(numero("select count(distinct QUANTIDADE) from INVENTARIO"), inventarios);
  EXPECT_EQ(numero("select count(*) from INVENTARIO I join PRODUTO_MOVIMENTACAO PM on PM.ID = "
                   "I.ID_PRODUTO_MOV where PM.FLG_TIPO_MOV = 'I' and PM.DOCUMENTO_NOTA = I.COD_INV "
                   "and PM.QUANTIDADE = I.QUANTIDADE and PM.COD_PROD = I.COD_PROD"),
            inventarios);
  EXPECT_EQ(numero("select count(*) from PRODUTO_MOVIMENTACAO where FLG_TIPO_MOV = 'I'"),
            inventarios);

  // Consumption: one row per answer, booked, with exactly one counted exit movement.
  EXPECT_EQ(numero("select count(*) from CONSUMO where COD_CONSUMO > 1"), consumos);
  EXPECT_EQ(numero("select count(*) from CONSUMO where ifnull(CHK_ESTOQUE,'P') <> 'T'"), 0);
  EXPECT_EQ(numero("select count(*) from CONSUMO C where C.COD_CONSUMO > 1 and (select count(*) "
                   "from PRODUTO_MOVIMENTACAO PM where PM.DOCUMENTO_NOTA = C.COD_CONSUMO and "
                   "PM.ORIGEM_TABELA = 5 and PM.FLG_TIPO_MOV = 'S' and PM.CHK_PROD_ESTOQUE = 'T' "
                   "and PM.QUANTIDADE = C.QUANTIDADE and PM.COD_PROD = C.COD_PROD) = 1"),
            consumos);

  // Transfers: one note and one item per answer, distinct item numbers, an exit and an entry each.
  EXPECT_EQ(numero("select count(*) from TRANSFERE_NOTA"), static_cast<long long>(notas.size()));
  EXPECT_EQ(numero("select count(*) from TRANSFERE_ITEM"), static_cast<long long>(notas.size()));
  EXPECT_EQ(numero("select count(distinct ITEM) from TRANSFERE_ITEM"),
            static_cast<long long>(notas.size()));
  EXPECT_EQ(numero("select count(*) from TRANSFERE_ITEM T where (select group_concat(FLG_TIPO_MOV, "
                   "'') from (select FLG_TIPO_MOV from PRODUTO_MOVIMENTACAO PM where "
                   "PM.DOCUMENTO_NOTA = T.COD_ITEM and PM.ORIGEM_TELA = 'TIRSA_TRANSF' order by "
                   "PM.ID)) = 'SE'"),
            static_cast<long long>(notas.size()));

  // Totals: start plus the counted movements, and those are exactly the consumptions.
  for (int p : kProdutos) {
    const std::string prod = std::to_string(p);
    const double contados = decimal(
        "select ifnull(sum(case FLG_TIPO_MOV when 'S' then -QUANTIDADE when 'E' then QUANTIDADE "
        "else 0 end), 0) from PRODUTO_MOVIMENTACAO where CHK_PROD_ESTOQUE = 'T' and ID > " +
        std::to_string(ultimoMovimento) + " and COD_PROD = " + prod);
    const double consumido = decimal(
        "select ifnull(sum(QUANTIDADE), 0) from CONSUMO where COD_CONSUMO > 1 and COD_PROD = " +
        prod);
    EXPECT_DOUBLE_EQ(contados, -consumido) << "product " << p;
    EXPECT_DOUBLE_EQ(decimal("select QTDE_ESTOQUE_LOJA from PRODUTO where COD_PROD = " + prod),
                     inicio[p] + contados)
        << "product " << p;
  }
}

}  // namespace postagens_concorrentes
