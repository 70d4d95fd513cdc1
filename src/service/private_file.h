#pragma once
// Files only the service's owner may read (the secrets, the demo's accounts).
//
// POSIX: the file's mode, 0600, set when it is written and checked when it is read.
// Windows: the files are created normally and inherit the application folder's ACL, which is
// what protects them: the installation gives that folder to SYSTEM, the Administrators and the
// service's account alone (the mode bits the C runtime reports there mean nothing).
#include <filesystem>
#include <string>

namespace velmora::service {
// false when the file does not exist. Throws std::runtime_error when it can be read by others
// (POSIX: its group or anyone) or cannot be read at all.
bool ExisteArquivoPrivado(const std::filesystem::path& caminho);
// Writes `texto` to a new file beside `caminho`, readable by its owner alone, and puts it in
// place of `caminho` in one step. Throws std::runtime_error.
void GravaArquivoPrivado(const std::filesystem::path& caminho, const std::string& texto);
// Restricts a file written by other means to its owner (POSIX; nothing on Windows).
void RestringeAoDono(const std::filesystem::path& caminho);
// Windows: gives the folder to SYSTEM and the Administrators alone (full control, inherited by
// everything in it, nothing inherited from above) unless its ACL is already protected from
// inheritance (set so by this function or by an administrator, whose choice stays). The MSI
// package creates the application folder with the ACL of its parent, which lets every user
// read; the secrets command and the service's start apply this before anything is written
// there. Throws std::runtime_error. POSIX: nothing (the package sets the folder's mode).
void RestringePastaPrivada(const std::filesystem::path& pasta);

}  // namespace velmora::service
