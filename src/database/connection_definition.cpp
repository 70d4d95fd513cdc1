/*
 * Writes connection definitions as text, parses them back into fields, and turns the parsed form
 * into what a backend opens. The server's prefix picks the backend; both SQLite forms lead to a
 * file path, and the ODBC ones to a connection string whose keys depend on the driver identifier.
 * Values are put in braces on the way out and the parser undoes this, so writer and reader must
 * change together. Nothing is kept between calls, but the ODBC translation reads the current
 * database settings each time.
 */
#include "database/connection_definition.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/app_folder.h"
#include "database/connection.h"
#include "database/database_settings.h"
#include "util/file_io.h"
#include "util/text.h"

namespace velmora::database {

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;

namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";
constexpr std::string_view kSqliteOdbcPrefix = "sqlite-odbc:";

// Compares the part at each start position, ignoring case: "tds" is found in "FreeTDS" at offset
// 4.
bool IContains(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (EqualsIgnoreCase(text.substr(i, part.size()), part)) return true;
  return false;
}

// The braced form both the definition and ODBC strings read: "{" value "}" with each "}"
// doubled, so no character of the value can end it early.
std::string Chaveado(std::string_view value) {
  // For example, a}b becomes {a}}b}. Only the closing brace is doubled, because an opening one
  // inside the braces has no meaning to LeDefinicaoConexao.
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

// A definition value: braces when it would otherwise end early or be misread.
std::string DefinitionValue(const std::string& value) {
  // An opening brace matters only in front, where the parser looks for it: a{b stays as it is,
  // while {x becomes {{x}.
  if (value.find(';') == std::string::npos && (value.empty() || value.front() != '{')) return value;
  return Chaveado(value);
}

struct HostPort {
  std::string host;
  std::string instance;
  std::string port;
};

// "host", "host\instance", "host,port", "host:port", "tcp:host,port"; "." and "(local)" name
// this machine.
HostPort SplitServer(std::string server) {
  // The prefix goes first; its colon would otherwise count as a second one in "tcp:host:1433" and
  // hide the port from the test below.
  if (StartsWithIgnoreCase(server, "tcp:")) server.erase(0, 4);
  HostPort hp;
  size_t sep = server.find_first_of(",");
  if (sep == std::string::npos) {
    // A colon separates a port only when the rest is a number (not an IPv6 address).
    size_t colon = server.rfind(':');
    // The colon must be the only one and have something after it; the length test is needed
    // because all_of is true for an empty range.
    if (colon != std::string::npos && colon + 1 < server.size() && server.find(':') == colon &&
        std::all_of(server.begin() + static_cast<long>(colon) + 1, server.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      sep = colon;
  }
  if (sep != std::string::npos) {
    hp.port = server.substr(sep + 1);
    server.resize(sep);
  }
  // The port is already cut off here, so host\inst,1433 gives port 1433 first and then instance
  // inst without the port stuck to it.
  size_t slash = server.find('\\');
  if (slash != std::string::npos) {
    hp.instance = server.substr(slash + 1);
    server.resize(slash);
  }
  // Tested after the instance is removed, so .\inst also becomes localhost and keeps its instance.
  if (server.empty() || server == "." || EqualsIgnoreCase(server, "(local)")) server = "localhost";
  hp.host = server;
  return hp;
}

}  // namespace

std::string ValorODBC(std::string_view value) {
  // Stricter than DefinitionValue: a brace anywhere, or a space at either end, also calls for
  // braces.
  bool plain = value.find_first_of(";{}") == std::string_view::npos &&
               (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return std::string(value);
  return Chaveado(value);
}

std::string MontaDefinicaoConexao(const std::string& database, const std::string& user,
                                  const std::string& password, const std::string& server,
                                  const std::string& driver) {
  return "Database=" + DefinitionValue(database) + ";User_Name=" + DefinitionValue(user) +
         ";Password=" + DefinitionValue(password) + ";Server=" + DefinitionValue(server) +
         ";DriverID=" + DefinitionValue(driver) + ";MARS=Yes";
}

// Walks the text item by item, with i at the start of the next one. Malformed input raises no
// error: absent keys leave their fields at the defaults, and a repeated key overwrites the earlier
// value.
ConnectionDefinition LeDefinicaoConexao(std::string_view text) {
  ConnectionDefinition def;
  size_t i = 0;
  while (i < text.size()) {
    size_t eq = text.find('=', i);
    size_t semi = text.find(';', i);
    // The next "=" may belong to a later item: in "abc;Server=x" the semicolon at 3 comes before
    // the "=" at 10, so reading restarts at 4.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      if (semi == std::string_view::npos) break;
      i = semi + 1;  // an item without "=" is ignored
      continue;
    }
    const std::string_view key = Trim(text.substr(i, eq - i), " ");
    std::string value;
    size_t j = eq + 1;
    // Braces count only directly after the "="; with a space before it, the brace is an ordinary
    // character, since values are not trimmed as keys are.
    if (j < text.size() && text[j] == '{') {
      ++j;
      while (j < text.size()) {
        if (text[j] == '}') {
          // The pair is tested before the end of the value, so {a}}b} reads back as a}b.
          if (j + 1 < text.size() && text[j + 1] == '}') {
            value += '}';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        value += text[j++];
      }
      // Text between the closing brace and the next semicolon is dropped. A value whose brace is
      // not closed has already taken the rest of the text, so the loop ends.
      size_t next = text.find(';', j);
      i = next == std::string_view::npos ? text.size() : next + 1;
    } else {
      size_t end = text.find(';', j);
      if (end == std::string_view::npos) end = text.size();
      value.assign(text.substr(j, end - j));
      // For the last item this is one past the text's size, which the loop condition accepts as
      // the end.
      i = end + 1;
    }
    if (EqualsIgnoreCase(key, "Database"))
      def.database = value;
    else if (EqualsIgnoreCase(key, "User_Name"))
      def.user = value;
    else if (EqualsIgnoreCase(key, "Password"))
      def.password = value;
    else if (EqualsIgnoreCase(key, "Server"))
      def.server = value;
    else if (EqualsIgnoreCase(key, "DriverID"))
      def.driver = value;
    else if (EqualsIgnoreCase(key, "MARS"))
      def.mars = EqualsIgnoreCase(value, "Yes") || EqualsIgnoreCase(value, "True");
  }
  return def;
}

// The two prefixes differ at their seventh character, so a server cannot match both and the order
// of the tests does not matter.
BackendKind BackendOf(const ConnectionDefinition& def) {
  if (StartsWithIgnoreCase(def.server, kSqliteOdbcPrefix)) return BackendKind::OdbcSQLite;
  if (StartsWithIgnoreCase(def.server, kSqlitePrefix)) return BackendKind::SQLite;
  return BackendKind::Odbc;
}

// The server must start with one of the two prefixes: the second branch cuts off the length of
// "sqlite:" without checking for it, so call this only after BackendOf has ruled out Odbc.
std::string CaminhoBancoSQLite(const ConnectionDefinition& def) {
  std::string folder = StartsWithIgnoreCase(def.server, kSqliteOdbcPrefix)
                           ? def.server.substr(kSqliteOdbcPrefix.size())
                           : def.server.substr(kSqlitePrefix.size());
  const std::string& name = def.database;
  // The name comes from the apps: it must stay a plain file name inside the instance's folder.
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos ||
      name.find("..") != std::string::npos || name.find('\0') != std::string::npos ||
      name.front() == '.')
    throw DatabaseError("Nome de banco de dados inválido: \"" + name + "\".");
  // With server "sqlite:dados" and database "Loja" this gives the application folder followed by
  // dados/Loja.db. The application folder is joined without a separator, so it has to end in one.
  std::string path;
  if (!fileio::IsAbsolutePath(folder)) path = ApplicationFolder();
  path += folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  path += ".db";
  return path;
}

std::string TraduzDefinicaoODBC(const ConnectionDefinition& def) {
  const DatabaseSettings settings = ConfiguracaoBanco();
  if (BackendOf(def) == BackendKind::OdbcSQLite) {
    return "Driver={" + settings.sqliteOdbcDriver +
           "};Database=" + ValorODBC(CaminhoBancoSQLite(def)) +
           ";NoCreat=1;Timeout=" + std::to_string(settings.sqliteBusyTimeoutMs);
  }
  // Built once with leading semicolons so that each driver branch can append it as it is; an empty
  // user or password leaves its key out altogether.
  std::string credentials;
  if (!def.user.empty()) credentials += ";UID=" + ValorODBC(def.user);
  if (!def.password.empty()) credentials += ";PWD=" + ValorODBC(def.password);
  if (EqualsIgnoreCase(def.driver, "MSSQL")) {
    const std::string& driver = settings.mssqlDriver;
    // The driver's configured name decides how the port is written. For db1\inst,1433 a name
    // containing "tds" gives Server=db1\inst;Port=1433, and another name gives
    // Server=db1\inst,1433.
    const bool freetds = IContains(driver, "tds");
    HostPort hp = SplitServer(def.server);
    std::string out = "Driver={" + driver + "}";
    if (freetds) {
      std::string server = hp.host;
      if (!hp.instance.empty()) server += "\\" + hp.instance;
      out += ";Server=" + ValorODBC(server);
      if (!hp.port.empty()) out += ";Port=" + ValorODBC(hp.port);
      if (!settings.tdsVersion.empty()) out += ";TDS_Version=" + ValorODBC(settings.tdsVersion);
      out += ";ClientCharset=UTF-8";
    } else {
      std::string server = hp.host;
      if (!hp.instance.empty()) server += "\\" + hp.instance;
      if (!hp.port.empty()) server += "," + hp.port;
      out += ";Server=" + ValorODBC(server);
    }
    out += ";Database=" + ValorODBC(def.database) + credentials;
    if (def.mars) out += ";MARS_Connection=Yes";
    return out;
  }
  if (EqualsIgnoreCase(def.driver, "MySQL")) {
    HostPort hp = SplitServer(def.server);
    std::string out = "Driver={" + settings.mysqlDriver + "};Server=" + ValorODBC(hp.host);
    if (!hp.port.empty()) out += ";Port=" + ValorODBC(hp.port);
    out += ";Database=" + ValorODBC(def.database) + credentials + ";CHARSET=utf8mb4";
    return out;
  }
  if (EqualsIgnoreCase(def.driver, "ODBC")) {
    // A generic ODBC definition names a data source in its server.
    return "DSN=" + ValorODBC(def.server) + ";Database=" + ValorODBC(def.database) + credentials;
  }
  // An empty driver identifier, as left by a definition without DriverID, also ends here.
  throw DatabaseError("Driver de banco de dados não suportado: \"" + def.driver + "\".");
}

}  // namespace velmora::database
