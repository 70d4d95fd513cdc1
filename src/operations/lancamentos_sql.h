#pragma once
// The write statements of the stock-collector postings built from the app's rows, as the
// postings send them. Each completes the rows in place with the server's members (numbers,
// dates, the server's expression columns) and answers one INSERT per row. Exposed so that the
// statement catalogue renders the same texts from representative rows. The destination is the
// connection's (Connection::Destino), a bare dialect where no database is at hand.
#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "util/sql_builder.h"

namespace velmora::operations {
// TRANSFERE_ITEM rows of note `nota`, items numbered from `primeiro`; flag "P" or "T".
std::vector<std::string> SQLItensTransferencia(boost::json::array& linhas, util::DestinoSQL dialect,
                                               int32_t primeiro, int32_t nota,
                                               const std::string& codFunc, const std::string& flag);
// CONSUMO rows; `flgPerda` "S" for loss, "N" for consumption.
std::vector<std::string> SQLConsumoPerda(boost::json::array& linhas, util::DestinoSQL dialect,
                                         const std::string& codFunc, const std::string& flgPerda);
// TRANSF_PROD_RETIRADO rows.
std::vector<std::string> SQLRetiradaProdutos(boost::json::array& linhas, util::DestinoSQL dialect,
                                             const std::string& codFunc);

}  // namespace velmora::operations
