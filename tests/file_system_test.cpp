#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/descriptor.h"
#include "platform/posix_file_system.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

// Each test gets a fresh temporary prefix. files must stay declared after prefix, because members
// are initialised in declaration order and the reference is taken from prefix.Files().
class FileSystemTest : public testing::Test {
 protected:
  test::TempPrefix prefix;
  FileSystem& files = prefix.Files();
};

TEST_F(FileSystemTest, ExistenceDistinguishesFilesFromDirectories) {
  prefix.WriteHost(prefix.HostC("YAV/a.txt"), "x");
  EXPECT_TRUE(files.IsFile("C:\\YAV\\a.txt"));
  EXPECT_FALSE(files.IsFile("C:\\YAV"));
  EXPECT_TRUE(files.IsDirectory("C:\\YAV"));
  EXPECT_TRUE(files.Exists("C:\\YAV"));
  EXPECT_FALSE(files.Exists("C:\\YAV\\missing"));
  // A drive letter that the prefix does not map answers false rather than failing.
  EXPECT_FALSE(files.IsFile("Q:\\YAV\\a.txt"));
  // Host names are exact: another letter case is another file.
  EXPECT_FALSE(files.IsFile("C:\\yav\\A.TXT"));
}

// A file held for turns: only on a network file system, or where a test
// asks for it; its turn keeps other open files of it out until dropped,
// and entries go in whole, after a line end.
TEST_F(FileSystemTest, AFileIsHeldForTurnsOnNetworkDrivesOnlyAndItsTurnKeepsOthersOut) {
  // The fixture's file system is not set to hold turn files locally, so a local disk gives no turn
  // file. The repeated call checks that the refusal does not change on a second try.
  EXPECT_EQ(files.HoldForTurns("C:\\log.journal"), nullptr);  // a local disk
  EXPECT_EQ(files.HoldForTurns("C:\\log.journal"), nullptr);
  // Same drives, but turnFilesHeldLocally makes the local disk behave as a network drive would for
  // turn files.
  PosixFileSystem held(prefix.Drives(), {.turnFilesHeldLocally = true});
  const auto log = held.HoldForTurns("C:\\log.journal");
  ASSERT_NE(log, nullptr);
  // Opens a separate open file description and tries a non-blocking OFD write lock on byte 0. OFD
  // locks conflict between descriptions even inside one process, so the held turn is seen. The
  // Descriptor closes on return, dropping any lock it took.
  const auto firstByteFree = [&] {
    const Descriptor other(open(prefix.HostC("log.journal").c_str(), O_RDWR | O_CLOEXEC));
    struct flock first {};
    first.l_type = F_WRLCK;
    first.l_whence = SEEK_SET;
    first.l_len = 1;
    return fcntl(other.get(), F_OFD_SETLK, &first) == 0;
  };
  // The text has no line end, so the next append must first add one: "cut" becomes
  // "cut\r\none\r\n".
  prefix.WriteHost(prefix.HostC("log.journal"), "cut");
  {
    // The turn lasts until the closing brace. Dropping it releases byte 0, as the check after the
    // block shows.
    const auto turn = log->Take();
    ASSERT_NE(turn, nullptr);
    EXPECT_FALSE(firstByteFree());
    EXPECT_TRUE(log->AppendEntry("one\r\n"));
    EXPECT_EQ(log->ReadAll(), "cut\r\none\r\n");
    // The held file is still linked once in its directory.
    EXPECT_EQ(turn->Stat()->links, 1U);
  }
  EXPECT_TRUE(firstByteFree());
  EXPECT_TRUE(log->AppendEntry("two\r\n"));  // outside a turn
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("log.journal")), "cut\r\none\r\ntwo\r\n");
  // Empty truncates the file to zero bytes without removing it.
  EXPECT_TRUE(log->Empty());
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("log.journal")), "");
  std::filesystem::remove(prefix.HostC("log.journal"));
  // The held object keeps the file open, so after the name is removed its Stat reports 0 links
  // instead of failing.
  EXPECT_EQ(log->Stat()->links, 0U);
}

TEST_F(FileSystemTest, AppendedLinesEndWithCrLfAndReadBackEitherEnding) {
  // Each line gets CR LF, including the last one.
  ASSERT_TRUE(files.AppendLines("C:\\log.txt", {"one", "two"}));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("log.txt")), "one\r\ntwo\r\n");
  prefix.WriteHost(prefix.HostC("mixed.txt"), "a\r\nb\nc");
  // Reading accepts CR LF, a bare LF, and a final line with no ending.
  EXPECT_EQ(files.ReadLines("C:\\mixed.txt"), (std::vector<std::string>{"a", "b", "c"}));
  // A missing file gives nullopt, which is not the same as an empty list of lines.
  EXPECT_EQ(files.ReadLines("C:\\absent.txt"), std::nullopt);
}

TEST_F(FileSystemTest, RenameNeverReplacesAnExistingFile) {
  prefix.WriteHost(prefix.HostC("a"), "A");
  prefix.WriteHost(prefix.HostC("b"), "B");
  // The target already exists, so the rename fails and b keeps "B".
  EXPECT_FALSE(files.Rename("C:\\a", "C:\\b"));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("b")), "B");
  EXPECT_TRUE(files.Rename("C:\\a", "C:\\c"));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("c")), "A");
  EXPECT_FALSE(files.IsFile("C:\\a"));
}

TEST_F(FileSystemTest, CreateNewRefusesAnExistingFileWhileOverwriteReplaces) {
  EXPECT_TRUE(files.CreateNew("C:\\n", "1"));
  EXPECT_FALSE(files.CreateNew("C:\\n", "2"));
  EXPECT_TRUE(files.Overwrite("C:\\n", "3"));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("n")), "3");
  EXPECT_TRUE(files.Copy("C:\\n", "C:\\m"));
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("m")), "3");
}

TEST_F(FileSystemTest, RemoveDeletesFilesButNotDirectories) {
  prefix.WriteHost(prefix.HostC("d/f"), "x");
  // A directory is refused. The second removal of f fails because the file is already gone.
  EXPECT_FALSE(files.Remove("C:\\d"));
  EXPECT_TRUE(files.Remove("C:\\d\\f"));
  EXPECT_FALSE(files.Remove("C:\\d\\f"));
}

TEST_F(FileSystemTest, SingleBytesAreReadAndWrittenInPlace) {
  prefix.WriteHost(prefix.HostC("bytes"), "Pulse = 1000\r\n");
  auto file = files.OpenBytes("C:\\bytes");
  ASSERT_TRUE(file);
  // Offset 8 in "Pulse = 1000" is the first '1': P0 u1 l2 s3 e4, space 5, '=' 6, space 7.
  EXPECT_EQ(file->ReadByte(8), '1');
  EXPECT_TRUE(file->WriteByte(8, '5'));
  // An offset past the 14-byte file gives nullopt.
  EXPECT_EQ(file->ReadByte(100), std::nullopt);
  // Closing the handle before reading from the host side makes the written byte visible.
  file.reset();
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("bytes")), "Pulse = 5000\r\n");
  EXPECT_EQ(files.OpenBytes("C:\\missing"), nullptr);
}

// Files and subdirectories are listed together, one level deep: "A", "b", then the directory
// "sub", and "x" inside it is not listed.
TEST_F(FileSystemTest, ListingIsSortedWithoutRegardToCase) {
  prefix.WriteHost(prefix.HostC("dir/b"), "");
  prefix.WriteHost(prefix.HostC("dir/A"), "");
  prefix.WriteHost(prefix.HostC("dir/sub/x"), "");
  const auto entries = files.List("C:\\dir");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "A");
  EXPECT_EQ((*entries)[1].name, "b");
  EXPECT_TRUE((*entries)[2].isDirectory);
  EXPECT_EQ(files.List("C:\\nodir"), std::nullopt);
}

TEST_F(FileSystemTest, StatGivesSizeAndNanosecondTime) {
  prefix.WriteHost(prefix.HostC("s"), "12345");
  const auto stat = files.Stat("C:\\s");
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->size, 5);
  EXPECT_GT(stat->modifiedSeconds, 0);
  // All three missing levels are created in one call.
  EXPECT_TRUE(files.MakeDirectories("C:\\x\\y\\z"));
  EXPECT_TRUE(files.IsDirectory("C:\\x\\y\\z"));
}

}  // namespace
}  // namespace yav
