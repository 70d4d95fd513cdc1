#pragma once
// The one logging operation and the local log files: the service's daily log, per-app API logs,
// reading logs back, the settings-file reader and the configuration dump.
// Lines are "dd/mm/yy hh:mm:ss - <message>" + CR LF, in <app>/<exe>/Logs/<YYYYMM>/<ddmmyy>.log.
#include <boost/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/server_info.h"
#include "logging/settings_file.h"
#include "util/datetime.h"

namespace velmora::logging {
// Writes the line (detail lines only while the switches' LogExtenso is on) and hands it to the
// web-log sink (Weblog, LogThreshold). Never throws; never waits on the network.
// The message is written as one line: its control characters are escaped and invalid UTF-8
// replaced (log_escape.h), so a value from outside anywhere in it cannot start a line of its own.
void GravaLog(std::string_view message, bool detail = false);
// Whether a detail line logged now goes anywhere: the day's file (LogExtenso), the central
// service's log (Weblog, with a sink installed) or a per-caller copy (LogDisp). For writers whose
// detail line is costly to build; the line is still handed to GravaLog(line, true), which decides
// where it goes.
bool DetailLinesWanted();

// A message that spans several lines of the service's own (a list of name=value lines, a batch
// of statements): the service's text is kept as it is, line breaks included, and every value
// from outside is escaped as it is added.
class LogText {
 public:
  explicit LogText(std::string_view own = {}) : text_(own) {}
  LogText& Own(std::string_view text) {
    text_ += text;
    return *this;
  }
  LogText& Value(std::string_view text);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};
void GravaLog(const LogText& message, bool detail = false);

// Appends one stamped line to <application folder><folder><YYYYMM>/<fileName>, creating the
// folders; a fileName holding '/' is a full path. Errors lose the line silently.
void GravaLinhaArquivo(const std::string& fileName, std::string_view message,
                       const std::string& folder);
// Throws std::runtime_error("Arquivo .log não encontrado.") when the file is missing.
std::string LeArquivoLog(const std::string& fileName, const std::string& folder);
std::string LeLogData(util::TDateTime date);
// The last `limit` lines of today's service log that contain "ERRO" (any letter case), oldest
// first, as written (stamp included, without the line break); searched in the last few MB of
// the file only. Empty when there is no log today or it cannot be read.
std::vector<std::string> TodaysErrorLines(size_t limit);

std::string SalvaLogApi(const boost::json::object& request);
std::string CarregaLogApi(const boost::json::object& request);

// What the configuration dump shows, gathered by its caller from the records' owners.
struct ValoresConfiguracao {
  const core::TServerIdentity& identidade;
  const core::TServerSwitches& chaves;
  int32_t webTempo = 0;
  int32_t webLiveInterval = 0;
  bool webUsarWebMethods = false;
  int restTimeout = 0;
  int restRetry = 0;
};
std::string TextoConfiguracao(const ValoresConfiguracao& valores);
std::string PastaAplicacao();
bool CriaPasta(const std::string& folder);

// The log folder of the service, relative to the application folder: "<exe>/Logs/".
std::string PastaLogServico();

// Hand-over to the central service's logs. Implemented by the central-service client; until one
// is installed lines are only written locally. Implementations must not block the caller.
class WebLogSink {
 public:
  virtual ~WebLogSink() = default;
  virtual void GravaLogWeb(const std::string& message) = 0;
  virtual void GravaLogWebErro(const std::string& message, int count) = 0;
};
// Installs the sink in the process's context; nullptr removes it.
void SetWebLogSink(WebLogSink* sink);

// Installs the switches the logger reads (LogExtenso, Weblog, LogThreshold, LogDisp): the server
// container's, by the service object at start-up; nullptr (the default) reads all of them off.
// The owner keeps them alive until it has installed others (or nullptr).
void SetLogSwitches(const core::TServerSwitches* switches);
// Whether the installed switches have Weblog on (false without switches).
bool WeblogLigado();

// While one lives, the lines the current thread logs stay out of the central service's log and
// its detail lines are not written: for a thread that is itself talking to the central service
// about the web log (its failure lines would feed the call they describe). Other threads log as
// the switches say. Nests.
class LinhasSoLocais {
 public:
  LinhasSoLocais();
  ~LinhasSoLocais();
  LinhasSoLocais(const LinhasSoLocais&) = delete;
  LinhasSoLocais& operator=(const LinhasSoLocais&) = delete;
};

// Supplies the network address of the caller the current thread is serving (empty when it
// serves none), for the per-caller log copies while the switches' LogDisp is on. Installed by the
// HTTP server; nullptr removes it. It may throw: the copy is then skipped.
void SetCurrentCallerAddressProvider(core::CallerAddressProvider provider);

}  // namespace velmora::logging
