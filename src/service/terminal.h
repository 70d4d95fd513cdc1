#pragma once

namespace velmora::service {
// The terminal the secrets command asks its questions on.

// Whether the standard input is a terminal (a console on Windows).
bool EntradaPadraoETerminal();

// While it lives, what is typed on the standard input is not shown; the line break after it
// still is. Restored on every way out, including Ctrl+C. Does nothing when the standard input
// is not a terminal.
class EcoDesligado {
 public:
  EcoDesligado();
  ~EcoDesligado();
  EcoDesligado(const EcoDesligado&) = delete;
  EcoDesligado& operator=(const EcoDesligado&) = delete;

 private:
  bool ativo_ = false;
};

}  // namespace velmora::service
