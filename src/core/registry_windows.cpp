#include "core/registry.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/app_folder.h"
#include "util/ini_file.h"
#include "util/windows_text.h"

namespace velmora::core {

using namespace velmora::util;

namespace {

class ChaveAberta {
 public:
  ChaveAberta(HKEY raiz, const std::wstring& caminho, REGSAM visao) {
    if (::RegOpenKeyExW(raiz, caminho.c_str(), 0, KEY_QUERY_VALUE | visao, &chave_) !=
        ERROR_SUCCESS)
      chave_ = nullptr;
  }
  ~ChaveAberta() {
    if (chave_) ::RegCloseKey(chave_);
  }
  ChaveAberta(const ChaveAberta&) = delete;
  ChaveAberta& operator=(const ChaveAberta&) = delete;
  HKEY get() const { return chave_; }

 private:
  HKEY chave_ = nullptr;
};

// The value's text; "" when it does not exist or has a type without a text.
std::string LeValor(HKEY chave, const std::wstring& nome) {
  std::vector<BYTE> dados(256);
  DWORD tipo = 0;
  LSTATUS r;
  for (;;) {
    DWORD tamanho = static_cast<DWORD>(dados.size());
    r = ::RegQueryValueExW(chave, nome.c_str(), nullptr, &tipo, dados.data(), &tamanho);
    if (r == ERROR_MORE_DATA) {
      dados.resize(static_cast<size_t>(tamanho) + sizeof(wchar_t));  // it may grow meanwhile
      continue;
    }
    dados.resize(tamanho);
    break;
  }
  if (r != ERROR_SUCCESS) return {};
  switch (tipo) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // Stored texts need not end with a null, and may hold more than one.
      std::wstring_view texto(reinterpret_cast<const wchar_t*>(dados.data()),
                              dados.size() / sizeof(wchar_t));
      texto = texto.substr(0, texto.find(L'\0'));
      return Utf8(texto);
    }
    case REG_DWORD: {
      uint32_t n = 0;
      if (dados.size() < sizeof n) return {};
      std::memcpy(&n, dados.data(), sizeof n);
      return std::to_string(n);
    }
    case REG_QWORD: {
      uint64_t n = 0;
      if (dados.size() < sizeof n) return {};
      std::memcpy(&n, dados.data(), sizeof n);
      return std::to_string(n);
    }
    default:
      return {};
  }
}

}  // namespace

std::optional<std::string> LeRegistro(std::string_view keyPath, std::string_view valueName,
                                      RegistryRoot root) {
  const IniLookup arquivo = FindIniValue(RegistryFilePath(), keyPath, valueName);
  if (arquivo.fileRead) {
    if (!arquivo.sectionFound) return std::nullopt;
    return arquivo.value.value_or(std::string());
  }
  HKEY raiz = root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::wstring caminho = Utf16(keyPath);
  for (REGSAM visao : {REGSAM{KEY_WOW64_64KEY}, REGSAM{KEY_WOW64_32KEY}}) {
    ChaveAberta chave(raiz, caminho, visao);
    if (chave.get()) return LeValor(chave.get(), Utf16(valueName));
  }
  return std::nullopt;
}

std::string RegistryFilePath() { return ApplicationFolder() + "registry.ini"; }

}  // namespace velmora::core
