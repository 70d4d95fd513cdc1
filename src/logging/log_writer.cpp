// GravaLog: the one logging operation of the service, and its hand-over points.
#include <atomic>
#include <mutex>

#include "core/clock.h"
#include "core/context.h"
#include "core/server_info.h"
#include "logging/error_occurrences.h"
#include "logging/log.h"
#include "logging/log_escape.h"
#include "logging/log_files.h"
#include "logging/log_metrics.h"
#include "util/datetime.h"
#include "util/identity.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::logging {

using namespace velmora::util;
using namespace velmora::core;

namespace {

// Held from writing an error line to counting its occurrences, so that two threads logging the
// same error cannot both see the same count (or skip one). Every line that can contain an error
// message contains "ERRO" itself, so only such lines take it. Never held while calling the sink;
// the appender's lock of the open files is taken inside it, never the other way round.
std::mutex g_errorCountMutex;
// The day's counts, guarded by g_errorCountMutex. Never destroyed: lines logged while the
// process exits still count.
logfiles::ErrorOccurrences& Occurrences() {
  static auto* occurrences = new logfiles::ErrorOccurrences;
  return *occurrences;
}
// Set after a line went into a service log without being reported to g_occurrences (lines
// written while LogThreshold is 0 take no lock): the next count reads the file again. Set only
// once the line is in the file, and taken before the count reads it, so no line is missed.
std::atomic<bool> g_unreportedLines{false};
// The opening of the file the counts describe, guarded by g_errorCountMutex. When a line goes
// into another opening (the day's log was moved away or deleted and made anew, or closed for want
// of use and opened again) the counts start again from what the file at the path holds.
logfiles::FileOpening g_countedFile;

// Set while the thread's lines are to stay local (LinhasSoLocais).
thread_local int t_linhasSoLocais = 0;

// The switches as the current line sees them: the installed ones (all off without any), with
// Weblog and LogExtenso off on a thread inside LinhasSoLocais.
struct ChavesLinha {
  bool logExtenso = false;
  bool weblog = false;
  int32_t logThreshold = 0;
  bool logDisp = false;
};
ChavesLinha LeChaves() {
  ChavesLinha c;
  if (const TServerSwitches* s = CurrentContext().LogSwitches()) {
    c.logExtenso = s->LogExtenso.load();
    c.weblog = s->Weblog.load();
    c.logThreshold = s->LogThreshold.load();
    c.logDisp = s->LogDisp.load();
  }
  if (t_linhasSoLocais > 0) c.logExtenso = c.weblog = false;
  return c;
}

void PerCallerCopy(std::string_view message, const std::string& folder,
                   const logfiles::LineTime& time) {
  try {
    const auto provider = CurrentContext().CallerAddress();
    if (!provider) return;
    const std::string digits = SoNumeros(provider());
    if (digits.empty()) return;
    std::string fileName(time.DayName());
    fileName += '_';
    fileName += digits;
    fileName += ".log";
    logfiles::AppendStampedLine(fileName, message, folder, time);
  } catch (...) {
    // No session, no address or file trouble: the copy is skipped.
  }
}

// Counts a line GravaLog meant to write.
void CountLine(bool written) {
  if (written)
    LogCounters().linesWritten.Add();
  else
    LogCounters().lineFailures.Add();
}

// The per-caller copy (while LogDisp is on) and the line in the day's service log (when `write`).
// With `upperMessage` (an error line while LogThreshold > 0) the line is written and its
// occurrences counted as one step; returns that count, else 0.
int WriteLocally(std::string_view message, const logfiles::LineTime& time, bool write,
                 int32_t threshold, bool logDisp, const std::string* upperMessage) {
  const std::string folder = PastaLogServico();
  if (logDisp) PerCallerCopy(message, folder, time);

  std::string fileName(time.DayName());
  fileName += ".log";
  if (!upperMessage) {
    if (!write) return 0;
    CountLine(logfiles::AppendStampedLine(fileName, message, folder, time));
    // Without a threshold lines are not reported to the counts. (With one, a line without
    // "ERRO" cannot hold a counted message.)
    if (threshold <= 0 && !g_unreportedLines.load(std::memory_order_relaxed))
      g_unreportedLines.store(true);
    return 0;
  }

  std::lock_guard lock(g_errorCountMutex);
  logfiles::FileOpening file;
  const bool written = write && logfiles::AppendStampedLine(fileName, message, folder, time, &file);
  if (write) CountLine(written);
  try {
    // A line that failed may still have left part of itself in the file.
    if (g_unreportedLines.exchange(false) || (write && !written)) Occurrences().Forget();
    if (written && file != g_countedFile) {
      Occurrences().Forget();
      g_countedFile = file;
    }
    const std::string path = logfiles::StampedFilePath(fileName, folder, time);
    if (written) Occurrences().Appended(path, UpperText(logfiles::StampedLine(message, time)));
    // 0 when there is no file today, or it is unreadable: nothing to hand over.
    return Occurrences().Count(path, *upperMessage);
  } catch (...) {
    Occurrences().Forget();  // the counts may have missed this line
    throw;
  }
}

}  // namespace

LogMetrics& LogCounters() {
  // Never destroyed: lines logged while the process exits still count.
  static auto* counters = new LogMetrics;
  return *counters;
}

void SetWebLogSink(WebLogSink* sink) { CurrentContext().SetLogSink(sink); }

void SetCurrentCallerAddressProvider(CallerAddressProvider provider) {
  CurrentContext().SetCallerAddress(provider);
}

void SetLogSwitches(const TServerSwitches* switches) { CurrentContext().SetLogSwitches(switches); }

bool WeblogLigado() {
  const TServerSwitches* s = CurrentContext().LogSwitches();
  return s && s->Weblog.load();
}

LinhasSoLocais::LinhasSoLocais() { ++t_linhasSoLocais; }
LinhasSoLocais::~LinhasSoLocais() { --t_linhasSoLocais; }

bool DetailLinesWanted() {
  const ChavesLinha c = LeChaves();
  return c.logExtenso || c.logDisp || (c.weblog && CurrentContext().LogSink() != nullptr);
}

namespace {

// The message as it is to be written: one line, or the lines a LogText made.
void WriteMessage(std::string_view message, bool detail) {
  try {
    const logfiles::LineTime time(Now());
    const ChavesLinha chaves = LeChaves();
    const bool write = !detail || chaves.logExtenso;
    const int32_t threshold = chaves.logThreshold;
    std::string upperMessage;
    bool countErrors = false;
    if (threshold > 0) {
      upperMessage = UpperText(message);
      countErrors = upperMessage.find("ERRO") != std::string::npos;
    }

    int count = 0;
    if (write || countErrors || chaves.logDisp)
      count = WriteLocally(message, time, write, threshold, chaves.logDisp,
                           countErrors ? &upperMessage : nullptr);

    WebLogSink* sink = CurrentContext().LogSink();
    if (sink && countErrors && count > 0 && count % threshold == 0) {
      try {
        sink->GravaLogWebErro(std::string(message), count);
      } catch (...) {
      }
    }
    if (sink && chaves.weblog) {
      try {
        sink->GravaLogWeb(std::string(message));
      } catch (...) {
      }
    }
  } catch (...) {
    // Logging never fails towards its caller.
  }
}

}  // namespace

LogText& LogText::Value(std::string_view text) {
  if (NeedsLogEscape(text))
    text_ += EscapeLogValue(text);
  else
    text_ += text;
  return *this;
}

void GravaLog(std::string_view message, bool detail) {
  try {
    if (NeedsLogEscape(message)) return WriteMessage(EscapeLogValue(message), detail);
  } catch (...) {
    return;  // no memory for the escaped copy: the line is lost, the caller is not told
  }
  WriteMessage(message, detail);
}

void GravaLog(const LogText& message, bool detail) { WriteMessage(message.Text(), detail); }

}  // namespace velmora::logging
