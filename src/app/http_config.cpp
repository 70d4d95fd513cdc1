/*
 * Overlays the HTTP section of the INI file on settings the program already holds, both for the
 * HTTP server and for the session manager. Each key is read as text and checked, and takes effect
 * only when valid; an empty one keeps the current value silently, a refused one keeps it with a
 * log line. The server settings are passed in and returned as a copy, while the session limits are
 * read from the manager and written back to it. Values that depend on each other, such as the two
 * HTTPS files or the login delays, are checked as a pair.
 */
#include "app/http_config.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "core/app_folder.h"
#include "http/session_manager.h"
#include "logging/log.h"

namespace velmora::app {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::http;
using namespace velmora::database;

namespace {

constexpr const char* kArquivo = "Velmora01.ini";
constexpr const char* kSecao = "HTTP";
// A day: longer time-outs are certainly a typing error, and the bound keeps the deadline
// arithmetic of the timers far from overflow.
constexpr int64_t kTempoMaximoMs = 24LL * 60 * 60 * 1000;

// The default is empty, so a missing key and a key without a value look the same to the callers:
// both keep the current setting.
std::string Valor(const char* chave) { return LeIni(kArquivo, kSecao, chave, ""); }

// Only writes the log line; keeping the old value is up to the caller.
void Recusa(const char* chave, const std::string& valor, const std::string& mantido) {
  GravaLog(std::string(kArquivo) + " [" + kSecao + "] " + chave + "=" + valor +
           " inválido: mantido " + (mantido.empty() ? "\"\"" : mantido) + ".");
}

// Whole decimal numbers within [minimo, maximo]; anything else is refused with a log line.
template <typename T>
void LeNumero(const char* chave, T& alvo, int64_t minimo, uint64_t maximo) {
  const std::string texto = Valor(chave);
  if (texto.empty()) return;
  uint64_t v = 0;
  const char* fim = texto.data() + texto.size();
  const auto [p, ec] = std::from_chars(texto.data(), fim, v);
  // from_chars takes no leading space or sign here, "80x" stops before fim, and a number beyond 64
  // bits sets ec. The cast of minimo needs a minimum that is not negative.
  if (ec != std::errc() || p != fim || v < static_cast<uint64_t>(minimo) || v > maximo) {
    Recusa(chave, texto, std::to_string(alvo));
    return;
  }
  alvo = static_cast<T>(v);
}

template <typename T>
uint64_t Maximo() {
  return static_cast<uint64_t>(std::numeric_limits<T>::max());
}

// Path parts are kept without a leading "/" and with a trailing one.
std::string ParteCaminho(std::string texto) {
  while (!texto.empty() && texto.front() == '/') texto.erase(0, 1);
  while (texto.ends_with("//")) texto.pop_back();
  // "//api//" becomes "api/", while "/" becomes empty and gets no slash back, which means no path
  // part at all.
  if (!texto.empty() && texto.back() != '/') texto += '/';
  return texto;
}

}  // namespace

HttpSettings LeConfiguracaoHttp(HttpSettings s) {
  LeNumero("IO_THREADS", s.io_threads, 1, 256);
  LeNumero("WORKER_THREADS", s.worker_threads, 1, 4096);
  LeNumero("WORKER_QUEUE_LIMIT", s.worker_queue_limit, 1, Maximo<int>());
  LeNumero("MAX_BODY_BYTES", s.max_body_bytes, 1, Maximo<int64_t>());
  LeNumero("MAX_HEADER_BYTES", s.max_header_bytes, 1, Maximo<uint32_t>());
  LeNumero("MAX_CONNECTIONS", s.max_connections, 1, Maximo<int>());
  LeNumero("BODY_BUDGET_BYTES", s.body_budget_bytes, 1, Maximo<int64_t>());
  LeNumero("BODY_GRACE_MS", s.body_grace_ms, 0, kTempoMaximoMs);
  LeNumero("BODY_MIN_RATE", s.body_min_rate, 0, Maximo<uint32_t>());
  LeNumero("READ_TIMEOUT_MS", s.read_timeout_ms, 1, kTempoMaximoMs);
  LeNumero("WRITE_TIMEOUT_MS", s.write_timeout_ms, 1, kTempoMaximoMs);
  LeNumero("IDLE_TIMEOUT_MS", s.idle_timeout_ms, 1, kTempoMaximoMs);
  LeNumero("STOP_TIMEOUT_MS", s.stop_timeout_ms, 0, kTempoMaximoMs);

  // make_address takes numeric addresses only, so "localhost" is refused. The error_code overload
  // keeps a bad address from throwing, and the setting stores the text, not the parsed address.
  if (const std::string endereco = Valor("BIND_ADDRESS"); !endereco.empty()) {
    boost::system::error_code ec;
    (void)boost::asio::ip::make_address(endereco, ec);
    if (ec)
      Recusa("BIND_ADDRESS", endereco, s.bind_address);
    else
      s.bind_address = endereco;
  }
  LeNumero("MONITOR_PORT", s.monitor_port, 0, 65535);
  if (const std::string endereco = Valor("MONITOR_ADDRESS"); !endereco.empty()) {
    boost::system::error_code ec;
    (void)boost::asio::ip::make_address(endereco, ec);
    if (ec)
      Recusa("MONITOR_ADDRESS", endereco, s.monitor_address);
    else
      s.monitor_address = endereco;
  }
  if (const std::string mount = Valor("MOUNT"); !mount.empty()) s.mount = ParteCaminho(mount);

  // HTTPS takes both files; one alone would serve plain HTTP where HTTPS was meant.
  const std::string certificado = FileInApplicationFolder(Valor("CERTIFICATE_FILE"));
  const std::string chave = FileInApplicationFolder(Valor("PRIVATE_KEY_FILE"));
  // Both paths are replaced together or not at all, so a new certificate is never paired with the
  // key of an earlier setting.
  if (!certificado.empty() && !chave.empty()) {
    s.certificate_file = certificado;
    s.private_key_file = chave;
  } else if (!certificado.empty() || !chave.empty()) {
    GravaLog(
        std::string(kArquivo) + " [" + kSecao +
        "] CERTIFICATE_FILE e PRIVATE_KEY_FILE devem ser informados juntos: HTTPS não ativado.");
  }
  return s;
}

void LeConfiguracaoSessoes(SessionManager& sessions) {
  size_t limite = sessions.Limit();
  LeNumero("MAX_SESSIONS", limite, 1, 1000000);
  sessions.SetLimit(limite);

  // Delays past a minute would hold connections for nothing: a guess a minute is slow enough.
  constexpr int64_t kAtrasoMaximoMs = 60 * 1000;
  LoginGuardSettings logins = sessions.Logins().Settings();
  LeNumero("LOGIN_FAILURES_BEFORE_DELAY", logins.free_failures, 0, 1000);
  LeNumero("LOGIN_DELAY_MS", logins.first_delay_ms, 0, kAtrasoMaximoMs);
  // Taken after the first delay is read and before the maximum is, so the fallback is never below
  // the first delay. With a current maximum of 30000, LOGIN_DELAY_MS=40000 and
  // LOGIN_DELAY_MAX_MS=5000, the fallback is 40000 and the 5000 is refused.
  const int64_t maximoAnterior = std::max(logins.max_delay_ms, logins.first_delay_ms);
  LeNumero("LOGIN_DELAY_MAX_MS", logins.max_delay_ms, 0, kAtrasoMaximoMs);
  // Also true when only LOGIN_DELAY_MS was raised above the current maximum; the maximum then
  // rises to match it, with the same log line.
  if (logins.max_delay_ms < logins.first_delay_ms) {
    Recusa("LOGIN_DELAY_MAX_MS", std::to_string(logins.max_delay_ms),
           std::to_string(maximoAnterior));
    logins.max_delay_ms = maximoAnterior;
  }
  // Handed over in one call after the correction, so the guard is not given a maximum below the
  // first delay.
  sessions.Logins().SetSettings(logins);
}

}  // namespace velmora::app
