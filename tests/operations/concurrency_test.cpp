// Sixteen clients posting inventory counts, consumptions and transfers at once, in-process.
#include "concurrent_postings.h"
#include "methods/respostas.h"
#include "operations/lancamentos_estoque.h"
#include "operations_test.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;
using namespace velmora::operations;
using namespace velmora::demo;
using namespace velmora::methods;

namespace {

using namespace postagens_concorrentes;
using ConcurrencyTest = OperationsTest;

// The clients share one modulo_, so the three operations meet on the same module object from
// sixteen threads.
TEST_F(ConcurrencyTest, SixteenClientsPostingAtOnce) {
  Roda(
      [this](int) -> Postador {
        // The poster captures only the fixture and ignores the client's number, because in-process
        // clients need no state of their own.
        return [this](Tipo tipo, boost::json::array& req) {
          switch (tipo) {
            case Tipo::Inventario:
              return RespostaLancamento(GravarInventario(modulo_, "M", req, ""));
            case Tipo::Consumo:
              return RespostaLancamento(LancarConsumoPerda(modulo_, "M", "1", "C", "", req));
            // Transfers take the default branch. RespostaLancamento yields the text that Roda
            // judges: 777 for counts and consumptions, a digits-only note number for transfers.
            default:
              return RespostaLancamento(
                  LancarTransferencia(modulo_, nullptr, "M", "1", "P", "TIRSA", req, ""));
          }
        };
      },
      [this](const std::string& sql) { return Numero(sql); },
      [this](const std::string& sql) { return Decimal(sql); });
}

}  // namespace
