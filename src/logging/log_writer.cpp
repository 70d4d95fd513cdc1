// GravaLog: the one logging operation of the service, and its hand-over points.
#include <atomic>
#include <mutex>

#include "logging/log.h"
#include "logging/log_files.h"
#include "core/server_info.h"
#include "util/datetime.h"
#include "util/text.h"
#include "util/identity.h"
#include "util/json_values.h"
#include "core/clock.h"
#include "core/context.h"

namespace {

// Held from writing an error line to counting its occurrences, so that two threads logging the
// same error cannot both see the same count (or skip one). Every line that can contain an error
// message contains "ERRO" itself, so only such lines take it. Never held while calling the sink.
std::mutex g_errorCountMutex;

void PerCallerCopy(std::string_view message, const std::string& folder, TDateTime now) {
  try {
    const auto provider = CurrentContext().CallerAddress();
    if (!provider) return;
    const std::string digits = SoNumeros(provider());
    if (digits.empty()) return;
    logfiles::AppendStampedLine(logfiles::DayName(now) + "_" + digits + ".log", message, folder,
                                now);
  } catch (...) {
    // No session, no address or file trouble: the copy is skipped.
  }
}

}  // namespace

void SetWebLogSink(WebLogSink* sink) { CurrentContext().SetLogSink(sink); }

void SetCurrentCallerAddressProvider(CallerAddressProvider provider) {
  CurrentContext().SetCallerAddress(provider);
}

void GravaLog(std::string_view message, bool detail) {
  try {
    const TDateTime now = Now();
    const std::string folder = PastaLogServico();

    if (ServerInfo.LogDisp.load()) PerCallerCopy(message, folder, now);

    const int32_t threshold = ServerInfo.LogThreshold.load();
    std::string upperMessage;
    bool countErrors = false;
    if (threshold > 0) {
      upperMessage = UpperText(message);
      countErrors = upperMessage.find("ERRO") != std::string::npos;
    }

    int count = 0;
    {
      std::unique_lock lock(g_errorCountMutex, std::defer_lock);
      if (countErrors) lock.lock();
      if (!detail || ServerInfo.LogExtenso.load())
        logfiles::AppendStampedLine(logfiles::DayName(now) + ".log", message, folder, now);
      if (countErrors) {
        try {
          count = ContaOcorrencias(upperMessage, UpperText(LeLogData(now)));
        } catch (...) {
          count = 0;  // no file today, or unreadable: nothing to hand over
        }
      }
    }

    WebLogSink* sink = CurrentContext().LogSink();
    if (sink && countErrors && count > 0 && count % threshold == 0) {
      try {
        sink->GravaLogWebErro(std::string(message), count);
      } catch (...) {
      }
    }
    if (sink && ServerInfo.Weblog.load()) {
      try {
        sink->GravaLogWeb(std::string(message));
      } catch (...) {
      }
    }
  } catch (...) {
    // Logging never fails towards its caller.
  }
}
