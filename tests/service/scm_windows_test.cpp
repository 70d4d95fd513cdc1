// The image path's quoting must survive the way the service's process reads its command line
// back (CommandLineToArgvW, the C runtime's rules), whatever the folder's name.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/scm_windows.h"

using namespace velmora::util;
using namespace velmora::service;

namespace {

std::vector<std::wstring> Separa(const std::wstring& linha) {
  int n = 0;
  LPWSTR* argv = ::CommandLineToArgvW(linha.c_str(), &n);
  std::vector<std::wstring> out(argv, argv + n);
  ::LocalFree(argv);
  return out;
}

TEST(ScmWindows, ArgumentsReadBackAsGiven) {
  const std::wstring casos[] = {
      L"C:\\Velmora01",
      L"C:\\Program Files\\Velmora01\\",  // a closing backslash must not escape the quote
      L"C:\\Dados\\\\",
      L"\\\\servidor\\compartilhado\\Velmora 01",
      L"C:\\São João\\Ação",
      L"com \"aspas\" e \\\"barra",
      L"",
  };
  for (const std::wstring& c : casos) {
    const std::wstring linha =
        L"\"C:\\x\\velmora01.exe\" service --home " + ArgumentoLinhaComando(c) + L" --depois x";
    const std::vector<std::wstring> lidos = Separa(linha);
    ASSERT_EQ(lidos.size(), 6u) << Utf8(linha);
    EXPECT_EQ(lidos[3], c) << Utf8(linha);
    EXPECT_EQ(lidos[4], L"--depois") << Utf8(linha);
  }
}

TEST(ScmWindows, Utf8RoundTripsAndErrorsHaveTheirCode) {
  const std::string texto = "Serviço São João: ação €";
  EXPECT_EQ(Utf8(Utf16(texto)), texto);
  EXPECT_EQ(Utf16(texto).size(), 24u);
  EXPECT_NE(MensagemErroWindows(ERROR_SERVICE_DOES_NOT_EXIST).find("(1060)"), std::string::npos);
}

}  // namespace
