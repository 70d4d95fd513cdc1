#pragma once
// The local copy of the configuration fetched from the central service: kept enciphered in the
// head-office table CFG_SERVICO, bound to this installation's CNPJ and valid for 15 days, so the
// service can start while the central service cannot be reached.
//
// Record form (CREG and DREG): Base64 (one byte per character) of a marker letter followed by
// the plain text enciphered under the key that marker names. The key table is an installation
// setting ([LOCALCONFIG] KEYS and MARKERS of Velmora01.ini) whose default is ours; every
// installation that is to read another's copies must use the same table.
//
// Threads: start-up only (service thread), on the connection module's head-office connection.
#include "core/server_info.h"
#include <boost/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "util/datetime.h"
#include "util/sql_builder.h"

namespace velmora::database {
class TConexaoPadrao;
}  // namespace velmora::database

namespace velmora::app {
inline constexpr int kValidadeConfiguracaoLocal = 15;  // days after the save day

struct ChavesConfiguracaoLocal {
  std::vector<std::string> chaves;      // twelve keys, eight letters or digits each
  std::vector<std::string> marcadores;  // twelve distinct letters; marker n names key n
};

// The statements on CFG_SERVICO: the save of one application's row (:SIGLA, :CREG, :DREG; insert
// or update in one text) and its read.
const char* SqlSalvaConfiguracaoLocal(util::SqlDialect dialect);
inline constexpr const char* kSqlLeConfiguracaoLocal =
    "SELECT CREG, DREG FROM CFG_SERVICO WHERE SIGLA_APP = :SIGLA";

ChavesConfiguracaoLocal ChavesConfiguracaoLocalPadrao();
// Checks the form above; returns the reason ("" when valid).
std::string ValidaChaves(const ChavesConfiguracaoLocal& chaves);
// The table from Velmora01.ini: KEYS (twelve keys separated by commas) and MARKERS (twelve
// letters). An incomplete or invalid setting is logged and the default table is used, so a
// typo never silently makes every stored copy unreadable in a different way on each start.
ChavesConfiguracaoLocal LeChavesConfiguracaoLocal();
// Why LeChavesConfiguracaoLocal would fall back to the default table ("" when the section is
// valid or absent); never the keys themselves.
std::string ErroChavesConfiguracaoLocal();

// Record form of `plain` with marker and key number n (0..11).
std::string CodificaRegistroLocal(const std::string& plain, int n,
                                  const ChavesConfiguracaoLocal& chaves);
// The plain text of a record; throws std::runtime_error when the marker is not in the table.
std::string DecodificaRegistroLocal(const std::string& record,
                                    const ChavesConfiguracaoLocal& chaves);

// Stores `cfg` as the copy of application `sigla` for `cnpj`, saved `hoje`: one row per
// application, inserted or updated in one statement. Throws on failure.
void GravaConfiguracaoLocal(database::TConexaoPadrao& conexao, const std::string& sigla,
                            const std::string& cnpj, const boost::json::object& cfg,
                            util::TDateTime hoje, const ChavesConfiguracaoLocal& chaves);
// Reads the copy back; throws std::runtime_error with "Configurações não encontradas.",
// "Configurações de outro CNPJ.", "Configurações expiradas." or the failure's own message.
boost::json::object LeConfiguracaoLocal(database::TConexaoPadrao& conexao, const std::string& sigla,
                                        const std::string& cnpj, util::TDateTime hoje,
                                        const ChavesConfiguracaoLocal& chaves);

// The start-up forms on the identity's CNPJ and application code, today's date and the
// configured key table. Neither raises: failures are logged ("Erro ao gravar configurações
// locais: ...", "Erro ao buscar configurações locais: ...").
void SalvarConfiguracaoLocal(database::TConexaoPadrao& conexao,
                             const core::TServerIdentity& identidade,
                             const boost::json::object& cfg);
std::optional<boost::json::object> CarregarConfiguracaoLocal(
    database::TConexaoPadrao& conexao, const core::TServerIdentity& identidade);

}  // namespace velmora::app
