#pragma once
// Cases whose subject the Windows test run (under Wine) cannot show, skipped there with the
// reason. Everything else runs on both platforms.
#include <gtest/gtest.h>

#ifdef _WIN32
#define VELMORA_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << (reason)
#else
#define VELMORA_SKIP_ON_WINDOWS(reason) (void)0
#endif

// Under Wine the ODBC drivers are the host's Linux ones (Wine's odbc32 hands the calls over):
// they cannot open the Windows paths of a test's SQLite files.
inline constexpr const char* kOdbcSqliteUnderWine =
    "the ODBC driver under Wine is the host's, which cannot open Windows paths";
// Windows neither removes nor replaces a file another handle holds open.
inline constexpr const char* kOpenFilesStay = "Windows removes no file that is open";

// The SQLite schemes a test can open on this platform: natively, and through the ODBC driver
// where the driver can open the test's files.
inline constexpr const char* kSqliteSchemes[] = {
    "sqlite:",
#ifndef _WIN32
    "sqlite-odbc:",
#endif
};
inline bool OdbcSqliteRuns() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}
