// The test guard: whatever a test changes process-wide inside its scope is back when it ends,
// and the idle sessions of that scope stay in (and close with) the guard's own cache.
#include "support/context_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "core/app_folder.h"
#include "core/clock.h"
#include "core/server_info.h"
#include "database/conexao_banco.h"
#include "database/database_settings.h"
#include "database/sqlite_connection.h"
#include "logging/log.h"
#include "support/scoped_temp_folder.h"

using namespace velmora::util;
using namespace velmora::core;
using namespace velmora::logging;
using namespace velmora::database;

namespace {

// An absolute folder's root on this platform (Windows folders start with a drive).
#ifdef _WIN32
constexpr const char* kRaiz = "C:/";
#else
constexpr const char* kRaiz = "/";
#endif

// Discards what it is given; the two instances below matter only by address, which is how the test
// tells one sink from the other.
class SilentSink : public WebLogSink {
 public:
  void GravaLogWeb(const std::string&) override {}
  void GravaLogWebErro(const std::string&, int) override {}
};

// Each pair differs between before and inside, so a value left over from the inner scope cannot
// pass for a restored one. Both times are exact in binary, which lets the checks compare them with
// plain equality.
TDateTime ClockBefore() { return 1000.25; }
TDateTime ClockInside() { return 2000.5; }
std::string CallerBefore() { return "10.0.0.1"; }
std::string CallerInside() { return "10.0.0.2"; }

TEST(ContextGuard, EverythingChangedInsideItsScopeComesBack) {
  ContextGuard outer;  // the process as this test found it, afterwards
  SilentSink sinkBefore, sinkInside;
  TServerSwitches switchesBefore, switchesInside;
  DatabaseSettings dbBefore;
  dbBefore.tdsVersion = "7.3";
  dbBefore.queryTimeoutSeconds = 7;

  SetNowProvider(&ClockBefore);
  SetApplicationFolder(std::string(kRaiz) + "tmp/velmora-antes");
  SetExecutableName("antes");
  SetWebLogSink(&sinkBefore);
  SetCurrentCallerAddressProvider(&CallerBefore);
  SetLogSwitches(&switchesBefore);
  DefineConfiguracaoBanco(dbBefore);
  // Kept by address only: the later checks ask whether the very same cache object is current, not
  // whether an equal one is.
  ConnectionCache& cacheBefore = ConnectionCache::Current();
  {
    ContextGuard guard;
    EXPECT_NE(&ConnectionCache::Current(), &cacheBefore) << "the guard brings a cache of its own";

    DatabaseSettings dbInside;
    dbInside.tdsVersion = "8.0";
    SetNowProvider(&ClockInside);
    SetApplicationFolder(std::string(kRaiz) + "tmp/velmora-dentro");
    SetExecutableName("dentro");
    SetWebLogSink(&sinkInside);
    SetCurrentCallerAddressProvider(&CallerInside);
    SetLogSwitches(&switchesInside);
    DefineConfiguracaoBanco(dbInside);
    // These two show that the inner clock and folder took hold; if their setters did nothing, the
    // checks after the scope would pass without any restoring.
    ASSERT_EQ(Now(), 2000.5);
    ASSERT_EQ(ApplicationFolder(), std::string(kRaiz) + "tmp/velmora-dentro/");
  }
  const Context& context = CurrentContext();
  EXPECT_EQ(Now(), 1000.25);
  EXPECT_EQ(ApplicationFolder(), std::string(kRaiz) + "tmp/velmora-antes/");
  EXPECT_EQ(ExecutableName(), "antes");
  EXPECT_EQ(context.LogSink(), &sinkBefore);
  EXPECT_EQ(context.CallerAddress(), &CallerBefore);
  EXPECT_EQ(context.LogSwitches(), &switchesBefore);
  EXPECT_EQ(ConfiguracaoBanco(), dbBefore);
  EXPECT_EQ(&ConnectionCache::Current(), &cacheBefore);
}

TEST(ContextGuard, IdleSessionsOfItsScopeDoNotOutliveIt) {
  ScopedTempFolder folder;
  ContextGuard outer;
  // The temporary connection creates b.db and is gone at the end of the statement, before the
  // definition below opens the same file.
  SqliteConnection().OpenFile(folder.str() + "b.db", true);
  const std::string definition =
      "Database=b;User_Name=;Password=;Server=sqlite:" + folder.str() + ";DriverID=MSSQL;MARS=Yes";
  ConnectionCache& cacheBefore = ConnectionCache::Current();
  const size_t idleBefore = cacheBefore.IdleCount();
  {
    ContextGuard guard;
    // Declared after the guard, so it is destroyed before it, and closed while the guard's cache
    // is current; that is the cache which receives the session.
    ConexaoBanco c;
    c.Open(definition);
    c.Close();  // parked for reuse
    EXPECT_EQ(ConnectionCache::Current().IdleCount(), 1u);
  }
  // Had the session been parked in the outer cache, this count would be one higher.
  EXPECT_EQ(cacheBefore.IdleCount(), idleBefore);
}

}  // namespace
