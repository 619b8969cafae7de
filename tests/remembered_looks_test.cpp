// A look at an unchanged file is answered in one call from what the last
// confined look found: whatever changes after a look (a folder of the path
// swapped for a symlink out of the drive, renamed and replaced, the drive map
// pointed elsewhere or read again, a volume mounted on the way, the file
// itself replaced) the next look answers exactly what a file system that
// remembers nothing answers.
#include "platform/remembered_looks.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>

#include "support/host_files.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLookedAt = "S:\\Inbox\\f.txt";

// The folders a change works on: S: lies at shared, outside is no drive.
struct LookPlaces {
  std::string prefixRoot;
  std::string shared;
  std::string outside;
};

struct LookChange {
  const char* name;
  bool foundAfter;  // whether a confined look finds kLookedAt after the change
  // Makes the change; false when this machine cannot (no root, another mount).
  std::function<bool(test::TempPrefix&, const LookPlaces&)> apply;
};

void PrintTo(const LookChange& change, std::ostream* out) {
  *out << change.name;
}

bool SwapInboxForSymlink(const LookPlaces& at, const std::string& target) {
  fs::rename(at.shared + "/Inbox", at.shared + "/Inbox.old");
  fs::create_directory_symlink(target, at.shared + "/Inbox");
  return true;
}

// A copy of the remembered file made outside after the look: the same file,
// reached through a symlink out of the drive.
bool LinkTheFileOutside(test::TempPrefix&, const LookPlaces& at) {
  fs::create_directories(at.outside + "/Linked");
  if (link((at.shared + "/Inbox/f.txt").c_str(), (at.outside + "/Linked/f.txt").c_str()) != 0) {
    return false;
  }
  return SwapInboxForSymlink(at, at.outside + "/Linked");
}

bool PointTheDriveMapElsewhere(test::TempPrefix& prefix, const LookPlaces& at) {
  prefix.WriteHost(at.prefixRoot + "/other/Inbox/f.txt", "on the other medium");
  fs::create_directory_symlink(at.prefixRoot + "/other", at.prefixRoot + "/dosdevices/s:.next");
  fs::rename(at.prefixRoot + "/dosdevices/s:.next", at.prefixRoot + "/dosdevices/s:");
  return true;
}

// The map read again names S: by another entry (upper case) at another folder.
bool ReadTheDriveMapAgain(test::TempPrefix& prefix, const LookPlaces& at) {
  prefix.WriteHost(at.prefixRoot + "/other/Inbox/f.txt", "on the other medium");
  fs::remove(at.prefixRoot + "/dosdevices/s:");
  fs::create_directory_symlink("../other", at.prefixRoot + "/dosdevices/S:");
  prefix.Drives().Reload();
  return true;
}

const LookChange kLookChanges[] = {
    {"AFolderSwappedForASymlinkOut", false,
     [](test::TempPrefix&, const LookPlaces& at) {
       return SwapInboxForSymlink(at, at.outside + "/Inbox");
     }},
    {"AFolderSwappedForASymlinkToTheSameFileLinkedOutside", false, LinkTheFileOutside},
    {"AFolderRenamedAndAnotherPutAtItsName", true,
     [](test::TempPrefix& prefix, const LookPlaces& at) {
       fs::rename(at.shared + "/Inbox", at.shared + "/Inbox.old");
       prefix.WriteHost(at.shared + "/Inbox/f.txt", "a newer file");
       return true;
     }},
    {"AFolderRenamedAway", false,
     [](test::TempPrefix&, const LookPlaces& at) {
       fs::rename(at.shared + "/Inbox", at.shared + "/Inbox.old");
       return true;
     }},
    {"TheDriveMapPointedElsewhere", true, PointTheDriveMapElsewhere},
    {"TheDriveMapReadAgain", true, ReadTheDriveMapAgain},
    {"AVolumeMountedOnAFolderOnTheWay", false,
     [](test::TempPrefix&, const LookPlaces& at) {
       return mount("yavtest", (at.shared + "/Inbox").c_str(), "tmpfs", 0, "size=1m") == 0;
     }},
    {"TheFileReplacedByASymlinkOut", true,
     [](test::TempPrefix&, const LookPlaces& at) {
       fs::remove(at.shared + "/Inbox/f.txt");
       fs::create_symlink(at.outside + "/Inbox/f.txt", at.shared + "/Inbox/f.txt");
       return true;
     }},
    {"TheFileWrittenAgain", true,
     [](test::TempPrefix& prefix, const LookPlaces& at) {
       prefix.WriteHost(at.shared + "/Inbox/f.txt", "longer than before");
       return true;
     }},
};

// What a caller can tell from a look (its ages aside, which move with the clock).
auto Told(const std::optional<FileStat>& look) {
  return look ? std::make_tuple(true, look->size, look->modifiedSeconds, look->modifiedNanoseconds,
                                look->fileId, look->isFile, look->isDirectory)
              : std::make_tuple(false, std::int64_t{0}, std::int64_t{0}, std::int64_t{0},
                                std::uint64_t{0}, false, false);
}

class RememberedLookTest : public testing::TestWithParam<LookChange> {
 protected:
  RememberedLookTest() {
    places.prefixRoot = prefix.Root();
    places.shared = prefix.AddDrive("s:", "shared");
    places.outside = test::MakeTempDirectory("outside");
    prefix.WriteHost(places.shared + "/Inbox/f.txt", "inside");
    prefix.WriteHost(places.outside + "/Inbox/f.txt", "outside, not to be told");
  }
  ~RememberedLookTest() override {
    umount2((places.shared + "/Inbox").c_str(), MNT_DETACH);
    fs::remove_all(places.outside);
  }

  test::TempPrefix prefix;
  LookPlaces places;
};

TEST_P(RememberedLookTest, TheNextLookAnswersWhatAConfinedLookFinds) {
  FileSystem& files = prefix.Files();
  ASSERT_TRUE(files.Stat(kLookedAt));  // looked at beneath the root, remembered
  ASSERT_TRUE(files.Stat(kLookedAt));  // answered from what was found
  if (!GetParam().apply(prefix, places)) GTEST_SKIP() << "this machine cannot make the change";
  PosixFileSystem unremembering(prefix.Drives());
  const auto confined = unremembering.Stat(kLookedAt);
  EXPECT_EQ(confined.has_value(), GetParam().foundAfter);
  EXPECT_EQ(Told(files.Stat(kLookedAt)), Told(confined));
  EXPECT_EQ(Told(files.Stat(kLookedAt)), Told(confined)) << "the look after";
  EXPECT_EQ(test::ReadFile(places.outside + "/Inbox/f.txt"), "outside, not to be told");
}

INSTANTIATE_TEST_SUITE_P(Changes, RememberedLookTest, testing::ValuesIn(kLookChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder moved out of the drive whole, a symlink to it left at its name,
// the file in it untouched: a look may answer the facts found inside the
// drive (and only those), but nothing there is read or written.
TEST_F(RememberedLookTest, AFolderMovedOutOfTheDriveIsNeitherReadNorWritten) {
  FileSystem& files = prefix.Files();
  const auto before = files.Stat(kLookedAt);
  ASSERT_TRUE(before);
  std::error_code error;
  fs::rename(places.shared + "/Inbox", places.outside + "/Moved", error);
  if (error) GTEST_SKIP() << "the drive and the outside folder lie on different mounts";
  fs::create_directory_symlink(places.outside + "/Moved", places.shared + "/Inbox");

  const auto look = files.Stat(kLookedAt);
  if (look) {
    EXPECT_EQ(Told(look), Told(before)) << "only what was found inside";
  }
  EXPECT_FALSE(files.ReadAll(kLookedAt));
  EXPECT_FALSE(files.OpenBytes(kLookedAt));
  EXPECT_FALSE(files.Append(kLookedAt, "x"));
  EXPECT_FALSE(files.Overwrite(kLookedAt, "x"));
  EXPECT_FALSE(files.CreateNew("S:\\Inbox\\g.txt", "x"));
  EXPECT_FALSE(files.Remove(kLookedAt));
  EXPECT_EQ(test::ReadFile(places.outside + "/Moved/f.txt"), "inside");
  EXPECT_FALSE(fs::exists(places.outside + "/Moved/g.txt"));

  // Once the file changes out there, its new facts are not told.
  prefix.WriteHost(places.outside + "/Moved/f.txt", "changed outside");
  EXPECT_FALSE(files.Stat(kLookedAt));
}

}  // namespace
}  // namespace yav
