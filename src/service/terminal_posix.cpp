#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "service/terminal.h"

namespace velmora::service {

namespace {

// The terminal's settings while the echo is off, for the signal handler.
termios g_terminalOriginal;
void (*g_anteriorInt)(int) = SIG_ERR;
void (*g_anteriorTerm)(int) = SIG_ERR;

void RestauraTerminalNoSinal(int sinal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminalOriginal);
  std::signal(sinal, SIG_DFL);
  std::raise(sinal);
}

}  // namespace

bool EntradaPadraoETerminal() { return ::isatty(STDIN_FILENO) == 1; }

EcoDesligado::EcoDesligado() {
  if (::tcgetattr(STDIN_FILENO, &g_terminalOriginal) != 0) return;
  termios semEco = g_terminalOriginal;
  semEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  semEco.c_lflag |= ECHONL;
  g_anteriorInt = std::signal(SIGINT, RestauraTerminalNoSinal);
  g_anteriorTerm = std::signal(SIGTERM, RestauraTerminalNoSinal);
  ativo_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &semEco) == 0;
}

EcoDesligado::~EcoDesligado() {
  if (ativo_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_terminalOriginal);
  if (g_anteriorInt != SIG_ERR) std::signal(SIGINT, g_anteriorInt);
  if (g_anteriorTerm != SIG_ERR) std::signal(SIGTERM, g_anteriorTerm);
  g_anteriorInt = g_anteriorTerm = SIG_ERR;
}

}  // namespace velmora::service
