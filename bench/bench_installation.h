#pragma once
// What a benchmark builds its modules on in place of the service object: the installation's
// identity, a set of switches (installed in the logger for the object's lifetime) and the
// service login.
#include "core/server_info.h"
#include "logging/log.h"

struct BenchInstallation : velmora::core::TServerIdentity, velmora::core::TServerSwitches {
  BenchInstallation() { velmora::logging::SetLogSwitches(this); }
  ~BenchInstallation() { velmora::logging::SetLogSwitches(nullptr); }
  BenchInstallation(const BenchInstallation&) = delete;
  BenchInstallation& operator=(const BenchInstallation&) = delete;

  velmora::core::ServiceLogin login;
};
