#pragma once
// `install` and `uninstall`: the service registered with the platform's service manager.
//   POSIX     the systemd unit VMR01.service (service/systemd_unit.h)
//   Windows   the service VMR01 of the service control manager (service/scm_windows.h)
// Both print what they did and what to run next, and return the exit code; both throw
// std::runtime_error with the reason of a failure.
#include <string>

#include "service/command_line.h"

namespace velmora::service {
// `home`: the application folder, absolute, without a trailing '/'.
int InstalaServico(const LinhaComando& linha, const std::string& home);
int RemoveServico(const LinhaComando& linha);

}  // namespace velmora::service
