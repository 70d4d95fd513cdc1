#pragma once
// What a test builds its modules on in place of the service object: the installation's identity,
// a set of switches and the service login. The switches are installed in the logger for the
// object's lifetime (declare it after the ContextGuard). One object serves as both records, so a
// fixture writes `instalacao_.CNPJ` and `instalacao_.LogExtenso` alike and hands it to
// constructors as the identity or the switches.
#include "core/server_info.h"
#include "logging/log.h"

struct TestInstallation : velmora::core::TServerIdentity, velmora::core::TServerSwitches {
  TestInstallation() { velmora::logging::SetLogSwitches(this); }
  ~TestInstallation() { velmora::logging::SetLogSwitches(nullptr); }
  TestInstallation(const TestInstallation&) = delete;
  TestInstallation& operator=(const TestInstallation&) = delete;

  velmora::core::TServerIdentity& Identidade() { return *this; }
  velmora::core::TServerSwitches& Chaves() { return *this; }

  velmora::core::ServiceLogin login;
};
