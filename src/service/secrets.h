#pragma once
// The service's secrets: the primary database login's enciphered password and the key it is
// enciphered under, and the fallback login's password. They are installation settings, never
// compiled in and never logged: read from the secrets file in the application folder
// (velmora01.secrets, section [SECRETS]), which must be readable by its owner alone
// (service/private_file.h says how each platform sees to that), and from the environment, whose
// values win over the file's.
//
//   [SECRETS]
//   LOGIN_PASSWORD_ENC=...   (VELMORA_LOGIN_PASSWORD_ENC)  Cifra(password, LOGIN_KEY)
//   LOGIN_KEY=...            (VELMORA_LOGIN_KEY)
//   FALLBACK_PASSWORD=...    (VELMORA_FALLBACK_PASSWORD)
#include <string>

namespace velmora::service {
inline constexpr const char* kArquivoSegredos = "velmora01.secrets";
inline constexpr const char* kUsuarioPrimario = "VelmoraAdm";
inline constexpr const char* kUsuarioReserva = "Administrador";

struct SegredosServico {
  std::string senhaCifrada;  // the primary login's password, enciphered
  std::string chave;         // the key it is enciphered under
  std::string senhaReserva;  // the fallback login's password

  bool Vazios() const { return senhaCifrada.empty() && chave.empty() && senhaReserva.empty(); }

  // The primary login's password in the clear (Decifra).
  std::string SenhaPrimaria() const;
};

// Reads the file at `path` (when it exists) and the environment. Throws std::runtime_error when
// the file can be read by others (POSIX: its group or anyone), or cannot be read at all.
SegredosServico LeSegredos(const std::string& path);
// <application folder>velmora01.secrets
std::string CaminhoSegredos();

// Writes the file readable and writable by its owner alone (replacing one that exists).
void GravaSegredos(const std::string& path, const SegredosServico& segredos);
// A random text of letters and digits (for new installations' passwords and keys).
std::string TextoAleatorio(size_t tamanho);

}  // namespace velmora::service
