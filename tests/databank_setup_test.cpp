/*
 * Tests the start-up of a Databank and the creating and deleting of databanks. InitDatabankAccess
 * takes the temporary directory from the "Temporary path" entry of FileLoc. When that entry is
 * missing or empty, it tries YAV, then TEMP, then TMP, then the executable directory, and writes
 * the choice back. CreateDatabank writes the INTERNAL FLAG and TDS markers. DeleteDatabank removes
 * a file, or, for one with an "Unreal delete" entry, only marks its flag as deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/databank_fixture.h"

namespace yav {
namespace {

class SetupTest : public test::DatabankFixture {};

TEST_F(SetupTest, MissingTemporaryPathComesFromTheEnvironmentAndIsStored) {
  Write("FileLoc", "STATUS=C:\\YAV\\STATUS\r\n");
  // TEMP is taken before TMP, so "C:\\Other" is ignored.
  prefix.Env().SetVariable("TEMP", "C:\\Tmp");
  prefix.Env().SetVariable("TMP", "C:\\Other");
  // A fresh Databank over the same files runs its own setup.
  Databank fresh(files, log, prefix.Time(), prefix.Env());
  fresh.InitDatabankAccess();
  EXPECT_EQ(fresh.DatabankTempDirectory(), "C:\\Tmp");
  EXPECT_EQ(fresh.DatabankRunPath(), "C:\\Agent");
  // The chosen path is appended after the existing entries.
  EXPECT_EQ(Read("FileLoc"), "STATUS=C:\\YAV\\STATUS\r\nTemporary path=C:\\Tmp\r\n");
}

TEST_F(SetupTest, EmptyTemporaryPathIsDroppedAndTheChosenDirectoryStored) {
  // An empty "Temporary path" counts as missing: its line is dropped and the new entry goes at the
  // end.
  Write("FileLoc", "Temporary path=\r\nSTATUS=C:\\YAV\\STATUS\r\n");
  std::filesystem::create_directories(prefix.HostC("Tmp"));
  prefix.Env().SetVariable("TEMP", "C:\\Tmp");
  log.StartDatabankLog(false);
  Databank fresh(files, log, prefix.Time(), prefix.Env());
  fresh.InitDatabankAccess();
  EXPECT_EQ(fresh.DatabankTempDirectory(), "C:\\Tmp");
  EXPECT_EQ(Read("FileLoc"), "STATUS=C:\\YAV\\STATUS\r\nTemporary path=C:\\Tmp\r\n");
  // No swap file is left (the writers' lock file may stay), nor, once its
  // watch is over, the replaced file.
  fresh.SettleReplacedFiles();
  for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("Tmp"))) {
    EXPECT_EQ(entry.path().filename(), "databank.lock");
  }
  const auto texts = LogTexts();
  // Storing the path rewrites FileLoc exactly once.
  EXPECT_EQ(
      std::count(texts.begin(), texts.end(),
                 "Database [C:\\FileLoc] ==>> allocated swap [C:\\Tmp\\DSP.Root.FileLoc.TMP]"),
      1);
}

TEST_F(SetupTest, VariablesAreTakenInOrderAndTheExecutableDirectoryLast) {
  const struct {
    std::map<std::string, std::string> variables;
    const char* expected;
  } cases[] = {
      {{{"YAV", "C:\\Y"}, {"TEMP", "C:\\T"}}, "C:\\Y"},
      {{{"TMP", "C:\\M"}}, "C:\\M"},
      {{}, "C:\\Agent"},
  };
  for (const auto& c : cases) {
    // FileLoc is removed so that each case chooses its directory afresh.
    std::filesystem::remove(prefix.HostC("FileLoc"));
    FixedEnvironment environment("C:\\Agent", "zuzad", c.variables);
    Databank fresh(files, log, prefix.Time(), environment);
    fresh.InitDatabankAccess();
    EXPECT_EQ(fresh.DatabankTempDirectory(), c.expected);
    EXPECT_EQ(Read("FileLoc"), std::string("Temporary path=") + c.expected + "\r\n");
  }
}

TEST_F(SetupTest, PresentTemporaryPathIsKeptAndNothingIsWritten) {
  // YAV is ignored because FileLoc already names a temporary path.
  prefix.Env().SetVariable("YAV", "C:\\Y");
  Databank fresh(files, log, prefix.Time(), prefix.Env());
  fresh.InitDatabankAccess();
  EXPECT_EQ(fresh.DatabankTempDirectory(), "C:\\Temp");
  EXPECT_EQ(Read("FileLoc"), "Temporary path=C:\\Temp\r\n");
}

TEST_F(SetupTest, CreateDatabankWritesTheTwoMarkersOnce) {
  // TDS records this clock time as hours, minutes and seconds, then month, day and year.
  prefix.Time().Set({2001, 3, 7, 14, 5, 9, 0});
  // The name is trimmed before use.
  data.CreateDatabank(" C:\\YAV\\new.db ");
  const std::string created = "INTERNAL FLAG = EXISTS!\r\nTDS = 14:05:09 03-07-2001\r\n";
  EXPECT_EQ(Read("YAV/new.db"), created);
  prefix.Time().AdvanceSeconds(5);
  // With both markers present, a later call changes nothing, not even TDS.
  data.CreateDatabank("C:\\YAV\\new.db");
  EXPECT_EQ(Read("YAV/new.db"), created);
}

TEST_F(SetupTest, CreateDatabankAdoptsAFileWithoutMarkers) {
  Write("YAV/old.db", "A=1\r\n");
  // A file without markers keeps its entries, and TDS and then the flag are appended, written
  // without spaces around '='.
  data.CreateDatabank("C:\\YAV\\old.db");
  const std::string content = Read("YAV/old.db");
  EXPECT_EQ(content.rfind("A=1\r\nTDS=", 0), 0u) << content;
  EXPECT_TRUE(content.ends_with("\r\nINTERNAL FLAG=EXISTS!\r\n")) << content;
  EXPECT_NE(data.Query("C:\\YAV\\old.db", "TDS"), "");
}

TEST_F(SetupTest, CreateDatabankRevivesADeletedFlagButLeavesOtherCase) {
  Write("YAV/a.db", "INTERNAL FLAG=DELETED!\r\nTDS=x\r\n");
  // "EXISTS!" is one byte shorter than "DELETED!", so the inscription pads it with a space.
  data.CreateDatabank("C:\\YAV\\a.db");
  EXPECT_EQ(Read("YAV/a.db"), "INTERNAL FLAG=EXISTS! \r\nTDS=x\r\n");  // inscribed
  Write("YAV/b.db", "INTERNAL FLAG=exists!\r\nTDS=x\r\n");
  // The flag comparison ignores case, so "exists!" counts as present and is not rewritten.
  data.CreateDatabank("C:\\YAV\\b.db");
  EXPECT_EQ(Read("YAV/b.db"), "INTERNAL FLAG=exists!\r\nTDS=x\r\n");
}

TEST_F(SetupTest, DeleteDatabankRemovesOrOnlyMarks) {
  Write("YAV/plain.db", "A=1\r\n");
  data.DeleteDatabank("C:\\YAV\\plain.db");
  EXPECT_FALSE(Exists("YAV/plain.db"));
  Write("YAV/kept.db", "INTERNAL FLAG = EXISTS!\r\nUnreal delete =  yes \r\n");
  // " DELETED!" is exactly as long as " EXISTS!" after '=', so the flag is changed in place and
  // the file is kept.
  data.DeleteDatabank("C:\\YAV\\kept.db");
  EXPECT_EQ(Read("YAV/kept.db"), "INTERNAL FLAG =DELETED!\r\nUnreal delete =  yes \r\n");
  StartLog();
  // Deleting a databank that does not exist logs nothing.
  data.DeleteDatabank("C:\\YAV\\missing.db");
  EXPECT_TRUE(LogTexts().empty());
}

}  // namespace
}  // namespace yav
