#include "util/formats.h"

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
