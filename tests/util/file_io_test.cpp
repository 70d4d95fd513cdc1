// The platform file calls: stamps that tell a replaced file from the one kept open, whole-file
// reads, appends that always land at the end, UTF-8 names.
#include "util/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scoped_temp_folder.h"

using namespace velmora::util;
using namespace velmora::logging;

namespace fs = std::filesystem;

namespace {

class FileIo : public ::testing::Test {
 public:
  std::string PathOf(const std::string& name) const {
    return fileio::Utf8Text(folder_.path()) + "/" + name;
  }

 protected:
  ScopedTempFolder folder_;
};

// Closes the handle at the end of the test, whatever it checked.
struct OpenFile {
  explicit OpenFile(const std::string& path) : handle(fileio::OpenForAppend(path)) {}
  ~OpenFile() { fileio::CloseFile(handle); }
  fileio::FileHandle handle;
};

std::string ReadAll(const std::string& path) {
  std::string content;
  fileio::FileStamp stamp;
  EXPECT_TRUE(fileio::ReadWholeFile(path, content, stamp)) << path;
  return content;
}

TEST_F(FileIo, WhatThePathNames) {
  folder_.Write("file.txt", "abc");
  fs::create_directory(folder_.path() / "folder");
  struct Case {
    const char* name;
    bool regular;
    bool exists;
  } const cases[] = {
      {"file.txt", true, true},
      {"folder", false, true},
      {"missing.txt", false, false},
      {"missing/file.txt", false, false},
  };
  for (const Case& c : cases) {
    const std::string path = PathOf(c.name);
    EXPECT_EQ(fileio::IsRegularFile(path), c.regular) << c.name;
    // A folder's stamp differs by platform; a file has one, a missing path none.
    if (c.regular || !c.exists) {
      EXPECT_EQ(fileio::StampOf(path).has_value(), c.exists) << c.name;
    }
  }
  std::string content = "left over";
  fileio::FileStamp stamp;
  EXPECT_FALSE(fileio::ReadWholeFile(PathOf("missing.txt"), content, stamp));
}

TEST_F(FileIo, ReadsTheWholeFileWithItsStamp) {
  std::string big(100000, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  big += std::string("\0\r\n\xFF", 4);
  folder_.Write("big.bin", big);
  std::string content;
  fileio::FileStamp stamp;
  ASSERT_TRUE(fileio::ReadWholeFile(PathOf("big.bin"), content, stamp));
  EXPECT_EQ(content, big);
  EXPECT_EQ(stamp.size, big.size());
  const auto byPath = fileio::StampOf(PathOf("big.bin"));
  ASSERT_TRUE(byPath);
  EXPECT_EQ(*byPath, stamp);

  folder_.Write("empty.txt", "");
  EXPECT_EQ(ReadAll(PathOf("empty.txt")), "");
}

TEST_F(FileIo, StampTellsAnotherFileAtThePath) {
  folder_.Write("a.txt", "same");
  folder_.Write("b.txt", "same");
  const auto a = fileio::StampOf(PathOf("a.txt"));
  const auto b = fileio::StampOf(PathOf("b.txt"));
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->SameFile(*b));
  // b moved over a: the path now names another file, even with the same size and content.
  fs::rename(folder_.path() / "b.txt", folder_.path() / "a.txt");
  const auto replaced = fileio::StampOf(PathOf("a.txt"));
  ASSERT_TRUE(replaced);
  EXPECT_FALSE(replaced->SameFile(*a));
  EXPECT_TRUE(replaced->SameFile(*b));
}

TEST_F(FileIo, AppendsCreateTheFileAndLandAtItsEnd) {
  const std::string path = PathOf("log.txt");
  OpenFile first(path);
  ASSERT_NE(first.handle, fileio::kNoFile);
  ASSERT_TRUE(fileio::AppendAll(first.handle, "one\r\n"));
  // In the file as soon as the call returns, for any reader.
  EXPECT_EQ(ReadAll(path), "one\r\n");
  // A second writer of the same file: neither overwrites the other.
  OpenFile second(path);
  ASSERT_NE(second.handle, fileio::kNoFile);
  ASSERT_TRUE(fileio::AppendAll(second.handle, "two\r\n"));
  ASSERT_TRUE(fileio::AppendAll(first.handle, "three\r\n"));
  EXPECT_EQ(ReadAll(path), "one\r\ntwo\r\nthree\r\n");
  EXPECT_TRUE(fileio::AppendAll(first.handle, ""));
  EXPECT_EQ(ReadAll(path), "one\r\ntwo\r\nthree\r\n");

  EXPECT_EQ(fileio::OpenForAppend(PathOf("missing/log.txt")), fileio::kNoFile);
}

TEST_F(FileIo, OpenFileIsKnownByItsStampUntilMovedAway) {
  const std::string path = PathOf("log.txt");
  OpenFile file(path);
  ASSERT_NE(file.handle, fileio::kNoFile);
  fileio::FileStamp open;
  ASSERT_TRUE(fileio::StampOfOpen(file.handle, open));
  const auto atPath = fileio::StampOf(path);
  ASSERT_TRUE(atPath);
  EXPECT_TRUE(atPath->SameFile(open));

  // Moved away while open (a log rotation): the path is free, the lines follow the file.
  fs::rename(folder_.path() / "log.txt", folder_.path() / "log.old");
  EXPECT_FALSE(fileio::StampOf(path));
  ASSERT_TRUE(fileio::AppendAll(file.handle, "after the move\r\n"));
  EXPECT_EQ(ReadAll(PathOf("log.old")), "after the move\r\n");
  OpenFile again(path);
  ASSERT_NE(again.handle, fileio::kNoFile);
  const auto fresh = fileio::StampOf(path);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->SameFile(open));
}

TEST_F(FileIo, Utf8Names) {
  const std::string name = "ação \xE2\x82\xAC.txt";  // two- and three-byte characters
  const std::string path = PathOf(name);
  {
    OpenFile file(path);
    ASSERT_NE(file.handle, fileio::kNoFile);
    ASSERT_TRUE(fileio::AppendAll(file.handle, "x"));
  }
  EXPECT_TRUE(fileio::IsRegularFile(path));
  EXPECT_EQ(ReadAll(path), "x");
  const fs::path native = fileio::Utf8Path(path);
  EXPECT_TRUE(fs::is_regular_file(native));
  EXPECT_EQ(fileio::Utf8Text(native.filename()), name);
  EXPECT_EQ(fileio::Utf8Text(native), path);
  bool listed = false;
  for (const auto& entry : fs::directory_iterator(folder_.path()))
    listed = listed || fileio::Utf8Text(entry.path().filename()) == name;
  EXPECT_TRUE(listed);
}

}  // namespace
