// The app reply body writer against Boost.JSON's own serializer on the same rows: a JSON table
// result of 1000 rows with ten text columns, and a typical one-message reply.
#include <benchmark/benchmark.h>

#include <string>

#include "util/json_reply.h"
#include "util/json_rows.h"
#include "util/text_escape.h"

using namespace velmora::util;

namespace json = boost::json;

namespace {

// Both serializers get the same value from here, so their times differ only by how they write it.
// Every member is a string, the numeric columns included, so neither writer is measured on number
// formatting.
json::value MakeRows() {
  json::array rows;
  for (int i = 0; i < 1000; ++i) {
    json::object row;
    row["COD_PROD"] = std::to_string(100000 + i);
    row["DESCRICAO"] =
        EscapaJSON("PARAFUSO SEXTAVADO 3/8\" x 2\" AÇO INOX - LOTE " + std::to_string(i));
    row["UNIDADE"] = "UN";
    row["QTD"] = "12.5";
    row["VLR_UNITARIO"] = "3.75";
    row["DATA"] = "05/03/2024 08:15:00";
    row["CHK_ESTOQUE"] = "T";
    row["OBS"] = EscapaJSON("linha 1\nlinha 2 com \\ barra");
    row["COD_LOJA"] = "1";
    row["COD_BARRAS"] = "7891234567890";
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_EscreveRespostaJSON_Rows(benchmark::State& state) {
  const json::value rows = MakeRows();
  std::string out;
  for (auto _ : state) {
    // Clearing leaves the string's capacity in place, so growth is paid for in the first iteration
    // and later ones write into memory already there. The Boost counterpart below makes a new
    // string each time.
    out.clear();
    EscreveRespostaJSON(rows, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_EscreveRespostaJSON_Rows);

void BM_BoostSerialize_Rows(benchmark::State& state) {
  const json::value rows = MakeRows();
  size_t size = 0;
  for (auto _ : state) {
    std::string out = json::serialize(rows);
    // The string dies with the iteration, so its size is kept for the byte count after the loop.
    // The rows never change, so the last size holds for every iteration.
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_BoostSerialize_Rows);

constexpr const char* kMessage = "Erro ao gravar inventário: código inválido";

void BM_EscreveRespostaJSON_Message(benchmark::State& state) {
  for (auto _ : state) {
    // The message value is built inside the timed loop, here and in the Boost version. Both
    // figures therefore include the same JSONMensagem cost, and their difference says more than
    // their ratio.
    std::string out = EscreveRespostaJSON(JSONMensagem("Erro", kMessage));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_EscreveRespostaJSON_Message);

void BM_BoostSerialize_Message(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = json::serialize(JSONMensagem("Erro", kMessage));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BoostSerialize_Message);

}  // namespace

BENCHMARK_MAIN();
