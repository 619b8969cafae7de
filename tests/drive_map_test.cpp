/*
 * Checks how a prefix's drive map turns drive-letter paths into host paths under dosdevices, and
 * host paths back into drive-letter paths. A test::TempPrefix gives each test its own prefix with
 * C: mapped, and AddDrive adds more entries. A change made to dosdevices directly is seen only
 * after Reload. ToHost gives nullopt for unmapped letters and for paths with no drive letter.
 * ToCluster picks the longest matching drive root.
 */
#include "platform/drive_map.h"

#include <gtest/gtest.h>

#include "support/temp_prefix.h"

namespace yav {
namespace {

TEST(DriveMap, MapsLettersInEitherCase) {
  test::TempPrefix prefix;
  const DriveMap& drives = prefix.Drives();
  const std::string c = prefix.Root() + "/dosdevices/c:";
  EXPECT_EQ(drives.ToHost("C:\\FileLoc"), c + "/FileLoc");
  EXPECT_EQ(drives.ToHost("c:\\YAV\\STATUS"), c + "/YAV/STATUS");
  // A bare letter maps to the drive's root itself, and a trailing backslash keeps its trailing
  // slash.
  EXPECT_EQ(drives.ToHost("C:"), c);
  EXPECT_EQ(drives.ToHost("C:\\"), c + "/");
}

TEST(DriveMap, UpperCaseEntriesCountAndNoDriveIsTheHostRootUnlessMapped) {
  test::TempPrefix prefix;
  prefix.AddDrive("D:", "cdrom");
  EXPECT_EQ(prefix.Drives().ToHost("d:\\setup.exe"), prefix.Root() + "/dosdevices/D:/setup.exe");
  EXPECT_EQ(prefix.Drives().ToHost("Z:\\etc\\hostname"), std::nullopt);
  EXPECT_EQ(prefix.Drives().ToCluster("/usr/bin"), std::nullopt);
  EXPECT_EQ(prefix.Drives().Letters(), (std::vector<char>{'C', 'D'}));
  // Mapped on purpose, a drive reaches the whole host.
  std::filesystem::create_directory_symlink("/", prefix.Root() + "/dosdevices/z:");
  // The symlink was made without going through the map, so Reload is needed before the map sees
  // it.
  prefix.Drives().Reload();
  EXPECT_EQ(prefix.Drives().ToCluster("/usr/bin"), "Z:\\usr\\bin");
  EXPECT_EQ(prefix.Drives().ToHost("Z:\\etc\\hostname"),
            prefix.Root() + "/dosdevices/z:/etc/hostname");
}

TEST(DriveMap, AZEntryReplacesTheHostRoot) {
  test::TempPrefix prefix;
  const std::string z = prefix.AddDrive("z:", "zone");
  EXPECT_EQ(prefix.Drives().ToHost("Z:\\x"), prefix.Root() + "/dosdevices/z:/x");
  std::filesystem::create_directories(z + "/sub");
  EXPECT_EQ(prefix.Drives().ToCluster(z + "/sub"), "Z:\\sub");
  EXPECT_EQ(prefix.Drives().ToCluster("/usr/bin"), std::nullopt);
}

TEST(DriveMap, UnmappedAndNonDrivePathsHaveNoHostForm) {
  test::TempPrefix prefix;
  // A UNC path, a relative name, a rooted path with no letter, a digit as the drive and the empty
  // string all give nullopt.
  for (const char* path : {"Q:\\x", "\\\\server\\share\\x", "FileLoc", "\\YAV", "1:\\x", ""}) {
    EXPECT_EQ(prefix.Drives().ToHost(path), std::nullopt) << path;
  }
}

TEST(DriveMap, DotDotNeverClimbsAboveTheDrive) {
  test::TempPrefix prefix;
  const std::string c = prefix.Root() + "/dosdevices/c:";
  // A .. at the drive root stays at the root, so C:\..\..\etc\passwd lands in C:'s own etc folder.
  EXPECT_EQ(prefix.Drives().ToHost("C:\\..\\..\\etc\\passwd"), c + "/etc/passwd");
  EXPECT_EQ(prefix.Drives().ToHost("C:\\YAV\\.\\a\\..\\b"), c + "/YAV/b");
  EXPECT_EQ(prefix.Drives().ToHost("C:/YAV/b"), c + "/YAV/b");
}

TEST(DriveMap, ReverseMappingTakesTheLongestDrivePrefix) {
  test::TempPrefix prefix;
  std::filesystem::create_directories(prefix.HostC("YAV/bin"));
  prefix.AddDrive("e:", "drive_c/YAV");
  // drive_c/YAV/bin lies under C: and under E:; E: is the longer match.
  EXPECT_EQ(prefix.Drives().ToCluster(prefix.HostC("YAV/bin")), "E:\\bin");
  EXPECT_EQ(prefix.Drives().ToCluster(prefix.HostC("Agent")), "C:\\Agent");
  // The drive's own root maps back to the bare letter, with no backslash.
  EXPECT_EQ(prefix.Drives().ToCluster(prefix.Root() + "/drive_c"), "C:");
}

TEST(DriveMap, ChoosePrefixPrefersTheCommandLineThenTheVariable) {
  EXPECT_EQ(ChoosePrefix("/p", "/v", "/home/u"), "/p");
  EXPECT_EQ(ChoosePrefix("", "/v", "/home/u"), "/v");
  // With neither a command-line value nor the variable, the prefix is .yav in the home directory.
  EXPECT_EQ(ChoosePrefix("", "", "/home/u"), "/home/u/.yav");
}

}  // namespace
}  // namespace yav
