#include <windows.h>

#include <iostream>

#include "service/terminal.h"

namespace velmora::service {

namespace {

// The console's input mode while the echo is off, for the control handler.
DWORD g_modoOriginal = 0;

// Ctrl+C or Ctrl+Break while a password is typed: the mode back, then the default handler
// (which ends the process).
BOOL WINAPI RestauraConsoleNoEvento(DWORD) {
  ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), g_modoOriginal);
  return FALSE;
}

}  // namespace

bool EntradaPadraoETerminal() {
  DWORD modo = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &modo) != 0;
}

EcoDesligado::EcoDesligado() {
  HANDLE entrada = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!::GetConsoleMode(entrada, &g_modoOriginal)) return;
  ::SetConsoleCtrlHandler(RestauraConsoleNoEvento, TRUE);
  ativo_ = ::SetConsoleMode(entrada, g_modoOriginal & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

EcoDesligado::~EcoDesligado() {
  if (!ativo_) return;
  ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), g_modoOriginal);
  ::SetConsoleCtrlHandler(RestauraConsoleNoEvento, FALSE);
  std::cerr << std::endl;  // the Enter that ended the line was not shown
}

}  // namespace velmora::service
