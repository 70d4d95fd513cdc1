#pragma once
// `velmora01 secrets`: writes the installation's secrets file from the two login passwords, so
// an operator never has to encipher the primary password by hand.
#include <istream>
#include <string>

#include "service/secrets.h"

namespace velmora::service {
// The secrets for these passwords under a new random key, checked to read back from the file as
// they were given. Throws std::runtime_error when the primary password is empty or a password
// cannot be stored in the file (line breaks, spaces at either end).
SegredosServico NovosSegredos(const std::string& senhaPrimaria, const std::string& senhaReserva);

// Reads the primary login's password and then the fallback login's, one a line, from `in` (when
// `terminal`, asking for each on stderr with the echo off) and writes them to `path` through
// GravaSegredos. A missing second line is an empty fallback password. Neither password is ever
// printed or logged. Throws std::runtime_error.
void GravaSegredosDaEntrada(std::istream& in, bool terminal, const std::string& path);

}  // namespace velmora::service
