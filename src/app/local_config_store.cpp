/*
 * Keeps an enciphered copy of the configuration, one table row per application, and gives it back
 * only while it is valid. A save turns the JSON and a dated validity text into two records, each
 * under a key picked by number and tagged with that key's letter. A load finds the keys by those
 * letters, then checks the CNPJ, the date and the validity before it parses the JSON. The start-up
 * forms at the end wrap both ways and turn exceptions into log lines.
 */
#include "app/local_config_store.h"

#include <cctype>
#include <set>
#include <stdexcept>

#include "core/clock.h"
#include "core/server_info.h"
#include "database/conexao_padrao.h"
#include "logging/log.h"
#include "util/base64.h"
#include "util/cipher.h"
#include "util/text.h"

namespace velmora::app {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

constexpr const char* kSettingsFile = "Velmora01.ini";
constexpr const char* kSection = "LOCALCONFIG";

constexpr const char* kSalvaTSql =
    "IF NOT EXISTS (SELECT 1 FROM CFG_SERVICO WHERE SIGLA_APP = :SIGLA) "
    "INSERT INTO CFG_SERVICO (SIGLA_APP, CREG, DREG, ULTIMA_ATUALIZACAO) "
    "VALUES (:SIGLA, :CREG, :DREG, getdate()) "
    "ELSE UPDATE CFG_SERVICO SET CREG = :CREG, DREG = :DREG, ULTIMA_ATUALIZACAO = getdate() "
    "WHERE SIGLA_APP = :SIGLA";
// SQLite has no IF statement, so the upsert chooses between insert and update; ON CONFLICT needs a
// unique index or primary key on SIGLA_APP. `excluded` is the row the insert tried to add.
constexpr const char* kSalvaSQLite =
    "INSERT INTO CFG_SERVICO (SIGLA_APP, CREG, DREG, ULTIMA_ATUALIZACAO) "
    "VALUES (:SIGLA, :CREG, :DREG, getdate()) "
    "ON CONFLICT (SIGLA_APP) DO UPDATE SET CREG = excluded.CREG, DREG = excluded.DREG, "
    "ULTIMA_ATUALIZACAO = excluded.ULTIMA_ATUALIZACAO";

// Whitespace is dropped even inside a part, and empty parts are kept: "a, b," gives "a", "b" and
// "". A comma after the twelfth key therefore makes a thirteenth, which ValidaChaves refuses.
std::vector<std::string> Separa(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string part;
  for (char c : text) {
    if (c == sep) {
      out.push_back(part);
      part.clear();
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      part += c;
    }
  }
  out.push_back(part);
  return out;
}

// JSON writes a line break inside a string as an escape, so removing raw ones cannot alter a
// value.
std::string SemQuebras(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

const char* SqlSalvaConfiguracaoLocal(SqlDialect dialect) {
  return dialect == SqlDialect::SQLite ? kSalvaSQLite : kSalvaTSql;
}

ChavesConfiguracaoLocal ChavesConfiguracaoLocalPadrao() {
  return {{"Vq7Lm2Xa", "R4tPz9Kd", "Hc3Nw8Ye", "Bf6Js1Qu", "Tz5Gk0Mr", "Pd2Xv7Lh", "Wn9Ca4Es",
           "Ky1Rb6Ug", "Mj8Ft3Zo", "Ex0Hq5Ni", "Ls4Dy2Vp", "Gu7Ao9Tc"},
          {"K", "R", "T", "M", "B", "X", "Z", "H", "F", "Q", "W", "J"}};
}

std::string ValidaChaves(const ChavesConfiguracaoLocal& chaves) {
  if (chaves.chaves.size() != 12 || chaves.marcadores.size() != 12)
    return "são necessárias doze chaves e doze marcas";
  for (const auto& k : chaves.chaves) {
    if (k.size() != 8) return "cada chave tem oito caracteres";
    for (char c : k)
      if (!std::isalnum(static_cast<unsigned char>(c))) return "chaves só com letras e dígitos";
  }
  std::set<std::string> vistos;
  for (const auto& m : chaves.marcadores) {
    if (m.size() != 1 || !std::isalpha(static_cast<unsigned char>(m[0])))
      return "cada marca é uma letra";
    // A repeated marker would name two keys, and a record under the second would be read with the
    // first.
    if (!vistos.insert(m).second) return "marcas repetidas";
  }
  return {};
}

namespace {

// The table as the settings file gives it (nullopt: neither key set) and what is wrong with it.
std::optional<ChavesConfiguracaoLocal> ChavesDoArquivo(std::string& erro) {
  const std::string keys = LeIni(kSettingsFile, kSection, "KEYS", "");
  const std::string markers = LeIni(kSettingsFile, kSection, "MARKERS", "");
  if (keys.empty() && markers.empty()) return std::nullopt;
  ChavesConfiguracaoLocal lidas;
  if (!keys.empty()) lidas.chaves = Separa(keys, ',');
  for (char c : markers)
    if (!std::isspace(static_cast<unsigned char>(c))) lidas.marcadores.emplace_back(1, c);
  if (keys.empty())
    erro = "MARKERS sem KEYS";
  else if (markers.empty())
    erro = "KEYS sem MARKERS";
  else
    erro = ValidaChaves(lidas);
  // With only one of the two settings present a half-filled table is still returned, so callers
  // must look at `erro` before using it.
  return lidas;
}

}  // namespace

std::string ErroChavesConfiguracaoLocal() {
  std::string erro;
  ChavesDoArquivo(erro);
  return erro;
}

ChavesConfiguracaoLocal LeChavesConfiguracaoLocal() {
  std::string erro;
  const std::optional<ChavesConfiguracaoLocal> lidas = ChavesDoArquivo(erro);
  if (!lidas) return ChavesConfiguracaoLocalPadrao();
  if (erro.empty()) return *lidas;
  // Never logs the keys themselves.
  GravaLog("Tabela de chaves das configurações locais inválida (" + erro +
           "); usando a tabela padrão.");
  return ChavesConfiguracaoLocalPadrao();
}

std::string CodificaRegistroLocal(const std::string& plain, int n,
                                  const ChavesConfiguracaoLocal& chaves) {
  // The remainder keeps the index inside the table: 14 with twelve keys gives 2. The table must
  // not be empty, since its size is the divisor.
  const size_t i = static_cast<size_t>(n) % chaves.chaves.size();
  return CodificaBase64(chaves.marcadores[i] + Cifra(plain, chaves.chaves[i]), false);
}

std::string DecodificaRegistroLocal(const std::string& record,
                                    const ChavesConfiguracaoLocal& chaves) {
  const std::string bytes = DecodificaBase64(record, false);
  if (bytes.empty()) throw std::runtime_error("Registro de configurações vazio.");
  // The marker's position is also the key's position, so the number used at save time need not be
  // stored.
  const int n = IndiceString(bytes.substr(0, 1), chaves.marcadores);
  if (n < 0) throw std::runtime_error("Registro de configurações com marca desconhecida.");
  return Decifra(bytes.substr(1), chaves.chaves[static_cast<size_t>(n)]);
}

void GravaConfiguracaoLocal(TConexaoPadrao& conexao, const std::string& sigla,
                            const std::string& cnpj, const boost::json::object& cfg, TDateTime hoje,
                            const ChavesConfiguracaoLocal& chaves) {
  // The CNPJ leads the text so that a load can refuse another installation's copy before parsing
  // it.
  const std::string textoCfg = cnpj + SemQuebras(boost::json::serialize(cfg));
  // The text length picks the key: 100 characters give 100 % 12 = 4.
  const std::string creg =
      CodificaRegistroLocal(textoCfg, static_cast<int>(textoCfg.size() % 12), chaves);
  const DateTimeParts d = DecodeDateTime(hoje);
  // The load cuts this text at offsets 10 and 12, so the date must take ten characters and the
  // validity two; a validity of one or three digits would shift the CNPJ.
  const std::string textoData =
      FormatDate(hoje) + std::to_string(kValidadeConfiguracaoLocal) + cnpj;
  // The day of the month picks the key: day 1 gives 0, day 12 gives 11 and day 13 starts again at
  // 0.
  const std::string dreg = CodificaRegistroLocal(textoData, (d.day - 1) % 12, chaves);

  SqlDialect dialeto;
  {
    ScopedLock lock(conexao.TravaConexoes());
    dialeto = conexao.FDConexaoMatriz().Dialect();
  }
  conexao.ExecutaComandoSQL(
      SqlSalvaConfiguracaoLocal(dialeto),
      {TextParam("SIGLA", sigla), TextParam("CREG", creg), TextParam("DREG", dreg)});
}

boost::json::object LeConfiguracaoLocal(TConexaoPadrao& conexao, const std::string& sigla,
                                        const std::string& cnpj, TDateTime hoje,
                                        const ChavesConfiguracaoLocal& chaves) {
  std::string creg, dreg;
  bool achou = false;
  {
    // The query and its field reads stay under the connection lock; the texts are copied out so
    // that deciphering runs without it.
    ScopedLock lock(conexao.TravaConexoes());
    auto q =
        conexao.FDConexaoMatriz().OpenQuery(kSqlLeConfiguracaoLocal, {TextParam("SIGLA", sigla)});
    if (q->Next()) {
      achou = true;
      creg = q->DisplayText("CREG");
      dreg = q->DisplayText("DREG");
    }
  }
  if (!achou) throw std::runtime_error("Configurações não encontradas.");

  const std::string textoCfg = DecodificaRegistroLocal(creg, chaves);
  // substr quietly shortens on a short text, which then cannot equal a fourteen-character CNPJ.
  // Past this check, substr(14) below is in range.
  if (textoCfg.substr(0, 14) != cnpj || cnpj.size() != 14)
    throw std::runtime_error("Configurações de outro CNPJ.");

  const std::string textoData = DecodificaRegistroLocal(dreg, chaves);
  TDateTime salvo = 0;
  // 26 is 10 + 2 + 14, so the cuts below stay inside the text.
  if (textoData.size() < 26 || !TryParseDate(textoData.substr(0, 10), salvo))
    throw std::runtime_error("Data das configurações inválida.");
  const std::string dias = textoData.substr(10, 2);
  // The validity comes from the record, so changing the constant later does not affect copies
  // already saved. Both characters must be digits, since std::stoi would also take "+5".
  if (dias.size() != 2 || !std::isdigit(static_cast<unsigned char>(dias[0])) ||
      !std::isdigit(static_cast<unsigned char>(dias[1])))
    throw std::runtime_error("Validade das configurações inválida.");
  if (textoData.substr(12, 14) != cnpj) throw std::runtime_error("Configurações de outro CNPJ.");
  // Whole days: usable on the save day and the `dias` days after it.
  if (static_cast<int64_t>(hoje) > static_cast<int64_t>(salvo) + std::stoi(dias))
    throw std::runtime_error("Configurações expiradas.");

  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(textoCfg.substr(14), ec);
  if (ec || !v.is_object())
    throw std::runtime_error("Configurações locais não são um objeto JSON válido.");
  return std::move(v.as_object());
}

void SalvarConfiguracaoLocal(TConexaoPadrao& conexao, const TServerIdentity& identidade,
                             const boost::json::object& cfg) {
  try {
    GravaConfiguracaoLocal(conexao, identidade.SiglaApp, identidade.CNPJ, cfg, Now(),
                           LeChavesConfiguracaoLocal());
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao gravar configurações locais: ") + e.what());
  }
}

std::optional<boost::json::object> CarregarConfiguracaoLocal(TConexaoPadrao& conexao,
                                                             const TServerIdentity& identidade) {
  try {
    return LeConfiguracaoLocal(conexao, identidade.SiglaApp, identidade.CNPJ, Now(),
                               LeChavesConfiguracaoLocal());
  } catch (const std::exception& e) {
    GravaLog(std::string("Erro ao buscar configurações locais: ") + e.what());
    // Absent, expired, foreign and unreadable copies all end here; only the log tells them apart.
    return std::nullopt;
  }
}

}  // namespace velmora::app
