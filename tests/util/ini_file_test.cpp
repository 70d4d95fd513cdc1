#include "util/ini_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_temp_folder.h"
#include "support/platform_skips.h"

using namespace velmora::util;
using namespace velmora::logging;

namespace fs = std::filesystem;

namespace {

class IniFile : public ::testing::Test {
 public:
  std::string Path() const { return (folder_.path() / "a.ini").string(); }
  void Write(const std::string& content) const { folder_.Write("a.ini", content); }
  // Moves the file's modification time away from now, so the file counts as settled.
  void SetModified(fs::file_time_type when) const { fs::last_write_time(Path(), when); }
  static fs::file_time_type HoursAgo(int hours) {
    return fs::file_time_type::clock::now() - std::chrono::hours(hours);
  }
  std::optional<std::string> Value(std::string_view section, std::string_view name) const {
    return FindIniValue(Path(), section, name).value;
  }
  const ScopedTempFolder& Folder() const { return folder_; }

 protected:
  ScopedTempFolder folder_;
};

TEST_F(IniFile, LookupsFollowTheProfileReader) {
  Write(
      "Solto=antes do primeiro\n"
      "[Dados]\n"
      "Nome=primeiro\n"
      "nome=segundo\n"
      "Vazio=\n"
      "linha sem igual\n"
      "[Outra]\n"
      "Nome=outra\n"
      "[DADOS]\n"
      "Nome=terceiro\n"
      "Extra=da seção repetida\n"
      "[SemValores]\n");
  SetModified(HoursAgo(1));
  struct Case {
    const char* section;
    const char* name;
    bool sectionFound;
    std::optional<std::string> value;
  } cases[] = {
      {"Dados", "Nome", true, "primeiro"},            // the first match wins
      {"dados", "NOME", true, "primeiro"},            // names ignore letter case
      {"Dados", "Extra", true, "da seção repetida"},  // a repeated section adds to the first
      {"Dados", "Vazio", true, ""},
      {"Dados", "Falta", true, std::nullopt},
      {"Outra", "Nome", true, "outra"},
      {"SemValores", "Nome", true, std::nullopt},  // a header alone opens the section
      {"Nenhuma", "Nome", false, std::nullopt},
      {"", "Solto", false, "antes do primeiro"},  // values before the first header
  };
  for (int round = 0; round < 2; ++round) {  // the kept copy answers as the first parse did
    for (const auto& c : cases) {
      const IniLookup found = FindIniValue(Path(), c.section, c.name);
      EXPECT_TRUE(found.fileRead);
      EXPECT_EQ(found.sectionFound, c.sectionFound) << c.section << "/" << c.name;
      EXPECT_EQ(found.value, c.value) << c.section << "/" << c.name;
    }
  }
}

TEST_F(IniFile, ManyLookupsParseTheFileOnce) {
  Write("[S]\nA=1\nB=2\n");
  SetModified(HoursAgo(1));
  const uint64_t before = IniParseCount();
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(Value("S", "A"), "1");
    ASSERT_EQ(Value("s", "b"), "2");
    ASSERT_EQ(Value("S", "C"), std::nullopt);
  }
  EXPECT_EQ(IniParseCount() - before, 1u);
}

TEST_F(IniFile, AChangeOnDiskIsSeenByTheNextLookup) {
  Write("[S]\nA=1\n");
  SetModified(HoursAgo(3));
  ASSERT_EQ(Value("S", "A"), "1");

  struct Change {
    const char* how;
    void (*apply)(const IniFile& t);
    const char* value;
  } changes[] = {
      {"rewritten in place with another size",
       [](const IniFile& t) {
         t.Write("[S]\nA=22\n");
         t.SetModified(HoursAgo(3));
       },
       "22"},
      {"rewritten in place with the same size, another modification time",
       [](const IniFile& t) {
         t.Write("[S]\nA=33\n");
         t.SetModified(HoursAgo(2));
       },
       "33"},
      {"replaced by another file of the same size and modification time",
       [](const IniFile& t) {
         const auto when = fs::last_write_time(t.Path());
         t.Folder().Write("novo.ini", "[S]\nA=44\n");
         fs::last_write_time(t.Folder().path() / "novo.ini", when);
         fs::rename(t.Folder().path() / "novo.ini", t.Path());
       },
       "44"},
  };
  for (const auto& c : changes) {
    const uint64_t before = IniParseCount();
    c.apply(*this);
    EXPECT_EQ(Value("S", "A"), c.value) << c.how;
    EXPECT_EQ(Value("S", "A"), c.value) << c.how;
    EXPECT_EQ(IniParseCount() - before, 1u) << c.how;
  }
}

// Two writes within one tick of the file system's clock can leave the same stamp: a file
// modified less than a second ago (here: in the future) is parsed again at every lookup.
TEST_F(IniFile, ARecentlyModifiedFileIsNotTrusted) {
  Write("[S]\nA=1\n");
  SetModified(fs::file_time_type::clock::now() + std::chrono::hours(1));
  const uint64_t before = IniParseCount();
  EXPECT_EQ(Value("S", "A"), "1");
  EXPECT_EQ(Value("S", "A"), "1");
  EXPECT_EQ(IniParseCount() - before, 2u);
}

TEST_F(IniFile, AMissingFileIsNoticedWhenItAppearsAndWhenItGoes) {
  EXPECT_FALSE(FindIniValue(Path(), "S", "A").fileRead);
  Write("[S]\nA=1\n");
  EXPECT_EQ(Value("S", "A"), "1");
  fs::remove(Path());
  const IniLookup gone = FindIniValue(Path(), "S", "A");
  EXPECT_FALSE(gone.fileRead);
  EXPECT_FALSE(gone.sectionFound);
  EXPECT_EQ(gone.value, std::nullopt);
}

// Readers on many threads while the file is replaced: every answer is one of the versions.
TEST_F(IniFile, ReadersSeeWholeVersionsWhileTheFileIsReplaced) {
  VELMORA_SKIP_ON_WINDOWS("Windows replaces no file that a reader holds open");
  Write("[S]\nA=v0\n");
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!done.load()) {
        const auto v = Value("S", "A");
        if (!v || v->size() < 2 || (*v)[0] != 'v') wrong.fetch_add(1);
      }
    });
  for (int i = 1; i <= 50; ++i) {
    folder_.Write("novo.ini", "[S]\nA=v" + std::to_string(i) + "\n");
    fs::rename(folder_.path() / "novo.ini", Path());
  }
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Value("S", "A"), "v50");
}

}  // namespace
