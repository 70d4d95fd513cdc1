#include "util/formats.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

FormatSettings MakeSettings() {
  FormatSettings s;
  s.ShortMonthNames = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun",
                       "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
  s.LongMonthNames = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                      "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
  s.ShortDayNames = {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"};
  s.LongDayNames = {"Domingo",      "Segunda-feira", "Terça-feira", "Quarta-feira",
                    "Quinta-feira", "Sexta-feira",   "Sábado"};
  return s;
}

// Immutable after static initialisation: every thread reads the same object without a lock.
const FormatSettings g_settings = MakeSettings();

}  // namespace

void ConfiguraFormatos() {
  // The settings are fixed at static initialisation and never follow the machine's regional
  // settings; nothing in the process reads the C/C++ locale for formatting.
}

const FormatSettings& Formatos() { return g_settings; }

std::string FormatFloatWith(double value, char decimalSeparator, char thousandSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";  // also -0

  // Rounding to 15 significant digits first fixes the exponent (999999999999999.9 is 1E15).
  // to_chars never consults the locale.
  char buf[48];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // d.ddddddddddddddde[+-]xx
  const size_t ePos = sci.find('e');
  std::string digits;
  digits.reserve(15);
  digits += sci[0];
  digits.append(sci.substr(2, ePos - 2));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  const char* expBegin = sci.data() + ePos + 1;
  if (*expBegin == '+') ++expBegin;
  std::from_chars(expBegin, sci.data() + sci.size(), exponent);

  std::string out;
  out.reserve(32);
  if (value < 0) out += '-';
  if (exponent < -5 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimalSeparator;
      out.append(digits, 1);
    }
    out += 'E';
    if (exponent < 0) out += '-';
    out += std::to_string(std::abs(exponent));
  } else if (exponent >= 0) {
    const size_t intLen = static_cast<size_t>(exponent) + 1;
    std::string intPart = digits.substr(0, intLen);
    if (intPart.size() < intLen) intPart.append(intLen - intPart.size(), '0');
    for (size_t i = 0; i < intPart.size(); ++i) {
      if (thousandSeparator != '\0' && i > 0 && (intPart.size() - i) % 3 == 0)
        out += thousandSeparator;
      out += intPart[i];
    }
    if (digits.size() > intLen) {
      out += decimalSeparator;
      out.append(digits, intLen);
    }
  } else {
    out += '0';
    out += decimalSeparator;
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string FormatFloat(double value, bool thousands) {
  const FormatSettings& f = Formatos();
  return FormatFloatWith(value, f.DecimalSeparator, thousands ? f.ThousandSeparator : '\0');
}
