/*
 * Unit tests of the databank parts that need no databank content. They cover splitting a line into
 * key and value, resolving databank paths, picking the next free numbered name in a directory, and
 * telling the engine's own files from databanks by name. They also cover the five-slot ring cache
 * and the set of caches that Forget clears by path or by key.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "databank/databank.h"
#include "sharing/temp_name.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

TEST(DatabankLine, KeyAndValueSplitAtTheFirstEquals) {
  const struct {
    const char* line;
    const char* key;
    const char* value;
  } cases[] = {
      {"  Pulse  =  1000 ", "Pulse", "1000"},
      {"a=b=c", "a", "b=c"},
      {"=value", "", "value"},
      {"  no equals here ", "", "no equals here"},
      {"INTERNAL FLAG = EXISTS!", "INTERNAL FLAG", "EXISTS!"},
      {"key=", "key", ""},
      {"\tTab\t=\tx", "\tTab\t", "\tx"},
      {"pad = dGVzdA==", "pad", "dGVzdA=="},
  };
  // Only spaces are trimmed from key and value, so tabs stay. A line without '=' gives an empty
  // key and the whole trimmed line as its value, and any later '=' belongs to the value.
  for (const auto& c : cases) {
    EXPECT_EQ(KeyOf(c.line), c.key) << c.line;
    EXPECT_EQ(ValueOf(c.line), c.value) << c.line;
  }
}

TEST(DatabankPaths, FullPathsResolveToThemselvesAndDirectoriesToNothing) {
  test::TempPrefix prefix;
  Databank data(prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env());
  EXPECT_EQ(data.ResolveDatabankPath("C:\\FileLoc"), "C:\\FileLoc");
  EXPECT_EQ(data.ResolveDatabankPath("  C:\\FileLoc  "), "C:\\FileLoc");
  // A trailing backslash marks a directory, which resolves to nothing, just as an empty name does.
  EXPECT_EQ(data.ResolveDatabankPath("C:\\YAV\\"), "");
  EXPECT_EQ(data.ResolveDatabankPath(""), "");
  // Without a run path a bare name stays as it is.
  EXPECT_EQ(data.ResolveDatabankPath("STATUS"), "STATUS");
}

TEST(DatabankPaths, NextFreeNameSkipsNumberedFilesButNotDirectories) {
  test::TempPrefix prefix;
  Databank data(prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env());
  prefix.WriteHost(prefix.HostC("TAVO/1"), "");
  prefix.WriteHost(prefix.HostC("TAVO/2"), "");
  std::filesystem::create_directories(prefix.HostC("TAVO/3"));
  std::string directory = " C:\\TAVO ";
  // 1 and 2 are taken by files, but the directory named 3 does not count as taken, so 3 is free.
  // The argument comes back trimmed and ending in a backslash.
  EXPECT_EQ(data.NextFreeName(directory), "C:\\TAVO\\3");
  EXPECT_EQ(directory, "C:\\TAVO\\");
  // Nothing was created by the first call, so asking again gives the same name.
  EXPECT_EQ(data.NextFreeName(directory), "C:\\TAVO\\3");
}

ValueSlot Slot(const std::string& path, const std::string& key, const std::string& value) {
  // Every slot gets the same stamp, so in these tests only path, key and value tell slots apart.
  return ValueSlot{path, FileStamp{1, 2, 3, 4}, key, value};
}

// A folder of databanks (the nodes directory) may hold the engine's swap and
// kept files for a while; listings skip exactly those.
TEST(DatabankPaths, EngineFilesAreToldFromDatabanksByName) {
  // Accepted names start with "DSP." and end in ".TMP" in either case, or in ".OLD", ".NEW" or
  // ".REC" followed by digits.
  for (const char* name : {"DSP.Nodes.PC1.TMP", "dsp.yav.status.tmp",
                           "DSP.Nodes.PC1.fce6e0bb-227-fe674b337e1c0baf.OLD1",
                           "DSP.YAV.STATUS.3acfafb5-26-2b7a45a70a4d2377.NEW12",
                           "DSP.YAV.STATUS.3acfafb5-26-2b7a45a70a4d2377.REC3"}) {
    EXPECT_TRUE(IsEngineFileName(name)) << name;
  }
  // Rejected: no "DSP." prefix, no digits after the suffix, or letters after the digits.
  for (const char* name : {"PC1", "DSP", "DSP.", "DSP.OLD", "DSP.x.OLD", "NODE.OLD1", "PC1.TMP",
                           "DSP.x.OLDx", "DSP.x.REC1a"}) {
    EXPECT_FALSE(IsEngineFileName(name)) << name;
  }
}

TEST(RingCache, FirstStoreLandsInSlotOneAndTheSixthOverwritesIt) {
  RingCache<ValueSlot> cache;
  cache.Store(Slot("C:\\a", "k1", "v1"));
  // Position is the slot of the last store. The first store goes to slot 1, which leaves slot 0
  // empty until the ring wraps.
  EXPECT_EQ(cache.Position(), 1u);
  EXPECT_FALSE(cache.At(0).has_value());
  EXPECT_EQ(cache.At(1)->key, "k1");
  for (int i = 2; i <= 6; ++i) cache.Store(Slot("C:\\a", "k" + std::to_string(i), "v"));
  // Stores fill slots 1, 2, 3, 4 and then 0, so the fifth lands in slot 0 and the sixth wraps
  // round to slot 1.
  EXPECT_EQ(cache.At(1)->key, "k6");
  EXPECT_EQ(cache.At(0)->key, "k5");
}

TEST(RingCache, LookupTakesTheLowestMatchingSlot) {
  RingCache<ValueSlot> cache;
  cache.Store(Slot("C:\\a", "k", "first"));                              // slot 1
  for (int i = 0; i < 3; ++i) cache.Store(Slot("C:\\a", "other", "x"));  // slots 2 to 4
  // This fifth store wraps to slot 0, and Find scans from the lowest slot, so it hits "second"
  // here before "first" in slot 1.
  cache.Store(Slot("C:\\a", "k", "second"));                             // slot 0
  const ValueSlot* hit = cache.Find([](const ValueSlot& s) { return s.key == "k"; });
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->value, "second");
  // The predicate compares exactly, so "K" matches no slot and Find gives null.
  EXPECT_EQ(cache.Find([](const ValueSlot& s) { return s.key == "K"; }), nullptr);
}

TEST(DatabankCaches, ForgetClearsByPathOrKeyAndKeepsPositions) {
  DatabankCaches caches;
  caches.read.Store(Slot("C:\\YAV\\STATUS", "Pulse", "1000"));
  caches.read.Store(Slot("C:\\FileLoc", "Korvane running", "Yes"));
  caches.write.Store(Slot("C:\\Other", "korvane running ", "No"));
  caches.freeSerial.Store(FreeSerialSlot{"C:\\P", FileStamp{}, "Korvane running", 3});
  caches.line.Store(LineSlot{"C:\\YAV\\status", FileStamp{}, 2, {"a", "b"}});
  caches.lineCount.Store(LineCountSlot{"C:\\YAV\\STATUS", FileStamp{}, 7});

  // Forgetting a key clears read, write and free-serial slots whose key matches without regard to
  // case or trailing spaces. It leaves the line cache, which holds no key, and the Pulse slot
  // alone.
  caches.Forget("KORVANE RUNNING");
  EXPECT_TRUE(caches.read.At(1).has_value());
  EXPECT_FALSE(caches.read.At(2).has_value());
  EXPECT_FALSE(caches.write.At(1).has_value());
  EXPECT_FALSE(caches.freeSerial.At(1).has_value());
  EXPECT_TRUE(caches.line.At(1).has_value());

  // Forgetting a path clears slots whose path matches without regard to case, including the line
  // slot stored as "status".
  caches.Forget("C:\\YAV\\STATUS");
  EXPECT_FALSE(caches.read.At(1).has_value());
  EXPECT_FALSE(caches.line.At(1).has_value());
  EXPECT_FALSE(caches.lineCount.At(1).has_value());
  // Clearing slots does not move the position, so the next store still goes to slot 3.
  EXPECT_EQ(caches.read.Position(), 2u);

  caches.ClearAll();
  // ClearAll also resets the position, so the next store lands in slot 1 again.
  EXPECT_EQ(caches.read.Position(), 0u);
}

TEST(DatabankCaches, ForgetCachedDatabankGivesTheNameBackUpperCased) {
  test::TempPrefix prefix;
  Databank data(prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env());
  std::string name = "  Korvane running ";
  // The caller's string comes back trimmed and upper-cased.
  data.ForgetCachedDatabank(name);
  EXPECT_EQ(name, "KORVANE RUNNING");
}

}  // namespace
}  // namespace yav
