// API logs: the log lines the field apps store through the server, and reading them back.
#include <cstdio>
#include <stdexcept>

#include "core/app_folder.h"
#include "core/clock.h"
#include "logging/log.h"
#include "logging/log_escape.h"
#include "logging/log_files.h"
#include "util/base64.h"
#include "util/cipher.h"
#include "util/datetime.h"
#include "util/json_values.h"
#include "util/text.h"

namespace velmora::logging {

using namespace velmora::util;
using namespace velmora::core;

namespace {

// The request member's text, the member found without regard to letter case; a missing or null
// member, and the text "null", read as empty text.
std::string RequestText(const boost::json::object& request, std::string_view name) {
  for (const auto& member : request) {
    if (!SameTextCI(member.key(), name)) continue;
    const boost::json::value& v = member.value();
    std::string text;
    if (v.is_string()) {
      text = std::string(v.get_string());
    } else if (v.is_int64()) {
      text = std::to_string(v.get_int64());
    } else if (v.is_uint64()) {
      text = std::to_string(v.get_uint64());
    } else if (v.is_double()) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", v.get_double());
      text = buf;
      for (char& c : text)
        if (c == '.') c = ',';
    } else if (v.is_bool()) {
      text = v.get_bool() ? "true" : "false";
    }
    return text == "null" ? std::string() : text;
  }
  return {};
}

// Used as a plain name: without '\', '/' and "..", so the file always lies below its folder.
std::string PlainName(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\\' && c != '/') out += c;
  for (size_t pos = out.find(".."); pos != std::string::npos; pos = out.find(".."))
    out.erase(pos, 2);
  return out;
}

std::string ApiLogFolder(const std::string& api) {
  return ExecutableName() + "/@" + api + "/Logs/";
}

std::string ApiLogName(const std::string& fileName, const std::string& device, TDateTime date) {
  std::string name = fileName.empty() ? logfiles::DayName(date) : fileName;
  if (!device.empty()) name += "_" + device;
  return name + ".log";
}

bool ReadDigits(std::string_view text, size_t minDigits, size_t maxDigits, int& value) {
  if (text.size() < minDigits || text.size() > maxDigits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// d/m/yyyy with one or two digits for day and month; a two-digit year is completed to the year
// that lies from 50 years before to 49 years after the current one.
bool ParseRequestDate(std::string_view text, TDateTime& out) {
  text = Trim(text, " ");
  const size_t s1 = text.find('/');
  const size_t s2 = s1 == std::string_view::npos ? s1 : text.find('/', s1 + 1);
  if (s2 == std::string_view::npos) return false;
  DateTimeParts p;
  const std::string_view yearText = text.substr(s2 + 1);
  if (!ReadDigits(text.substr(0, s1), 1, 2, p.day) ||
      !ReadDigits(text.substr(s1 + 1, s2 - s1 - 1), 1, 2, p.month))
    return false;
  if (yearText.size() == 2) {
    if (!ReadDigits(yearText, 2, 2, p.year)) return false;
    const int current = DecodeDateTime(Now()).year;
    p.year += (current - 50) / 100 * 100;
    if (p.year < current - 50) p.year += 100;
  } else if (!ReadDigits(yearText, 4, 4, p.year)) {
    return false;
  }
  return TryEncodeDateTime(p, out);
}

}  // namespace

std::string SalvaLogApi(const boost::json::object& request) {
  const TDateTime now = Now();
  const std::string api = PlainName(RequestText(request, "api"));
  const std::string device = PlainName(RequestText(request, "device"));
  const std::string fileName = PlainName(RequestText(request, "filename"));
  // The app's line is one line of the file, like the service's own.
  const std::string message = EscapeLogValue(RequestText(request, "msg"));
  logfiles::AppendStampedLine(ApiLogName(fileName, device, now), message, ApiLogFolder(api), now);
  return "777";
}

std::string CarregaLogApi(const boost::json::object& request) {
  const std::string api = PlainName(RequestText(request, "api"));
  const std::string device = PlainName(RequestText(request, "device"));
  const std::string fileName = PlainName(RequestText(request, "filename"));
  const std::string dateText = RequestText(request, "date");
  const std::string format = RequestText(request, "format");
  TDateTime date = 0;
  if (!ParseRequestDate(dateText, date))
    throw std::runtime_error("'" + dateText + "' is not a valid date");
  const std::string text = LeArquivoLog(ApiLogName(fileName, device, date),
                                        ApiLogFolder(api) + logfiles::MonthFolder(date));
  if (SameTextCI(format, "base64")) return DecodificaBase64(text, false);
  return text;
}

}  // namespace velmora::logging
