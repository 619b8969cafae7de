/*
 * Tests ActivityLog on a TempPrefix fixture that has a settable clock and host drive folders. The
 * tests cover the line format with its date, time and clock fraction, and how WriteLog turns a log
 * name into a host file. They also cover text containing CR LF, where the database log goes, what
 * StartStatusLog does with the current and previous files, and which flag each Start call turns
 * on.
 */
#include "logs/activity_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_prefix.h"

namespace yav {
namespace {

class ActivityLogTest : public testing::Test {
 protected:
  test::TempPrefix prefix;
  ActivityLog& log = prefix.Log();
};

TEST_F(ActivityLogTest, LineCarriesDateTimeFractionAndText) {
  // A nanosecond count of 507812500 gives ".5078125"; zero gives no fraction at all.
  prefix.Time().Set({2001, 3, 7, 14, 5, 9, 507812500});
  EXPECT_EQ(log.LogLine("Located STATUS databank in [C:\\YAV\\STATUS]"),
            "03-07-2001 14:05:09.5078125| Located STATUS databank in [C:\\YAV\\STATUS]");
  prefix.Time().Set({2001, 3, 7, 14, 5, 9, 0});
  EXPECT_EQ(log.LogLine(""), "03-07-2001 14:05:09| ");
}

TEST_F(ActivityLogTest, WriteLogNamesTheFileByTheRules) {
  prefix.AddDrive("d:", "drive_d");
  const struct {
    const char* name;
    std::string host;
  } cases[] = {
      {"STATUS.log", prefix.HostC("Agent/STATUS.log")},
      {"STATUS", prefix.HostC("Agent/STATUS.log")},
      {"D:\\Logs\\run", prefix.Root() + "/drive_d/Logs/run.log"},
      {"D:\\Logs\\run.txt", prefix.Root() + "/drive_d/Logs/run.txt"},
  };
  std::filesystem::create_directories(prefix.Root() + "/drive_d/Logs");
  for (const auto& c : cases) {
    // Comparing with the earlier contents lets the two cases that share STATUS.log each check only
    // their own line.
    const std::string before = prefix.ReadHost(c.host);
    log.WriteLog(c.name, "x");
    // With no Set in this test, the fixture's clock reads 14:05:09 with no fraction.
    EXPECT_EQ(prefix.ReadHost(c.host), before + "03-07-2001 14:05:09| x\r\n") << c.name;
  }
}

TEST_F(ActivityLogTest, DotInTheDirectorySuppressesTheExtension) {
  std::filesystem::create_directories(prefix.HostC("Agent.1"));
  // The run folder "C:\Agent.1" has a dot in it, so "STATUS" is written without an added
  // extension.
  FixedEnvironment dotted("C:\\Agent.1", "zuzad");
  ActivityLog dottedLog(prefix.Files(), prefix.Time(), dotted);
  dottedLog.WriteLog("STATUS", "x");
  EXPECT_TRUE(prefix.HostExists(prefix.HostC("Agent.1/STATUS")));
  EXPECT_FALSE(prefix.HostExists(prefix.HostC("Agent.1/STATUS.log")));
}

TEST_F(ActivityLogTest, TextWithCrLfContinuesWithoutDate) {
  log.WriteLog("VAZ_use.log", "a\r\nb");
  // Only the first line is dated: the text after CR LF is kept as is, and a single CR LF ends the
  // entry.
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("Agent/VAZ_use.log")), "03-07-2001 14:05:09| a\r\nb\r\n");
}

TEST_F(ActivityLogTest, DatabaseLogGoesNextToTheExecutable) {
  log.LogDatabaseIO("Database C:\\FileLoc Query");
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("Agent/Database_IO.log")),
            "03-07-2001 14:05:09| Database C:\\FileLoc Query\r\n");
}

TEST_F(ActivityLogTest, StartKeepingMakesThePreviousGeneration) {
  const std::string current = prefix.HostC("Agent/STATUS.log");
  prefix.WriteHost(current, "new\r\n");
  // The ".x" file holds the previous generation.
  prefix.WriteHost(current + ".x", "old\r\n");
  EXPECT_FALSE(log.StatusLogEnabled());
  log.StartStatusLog(true);
  EXPECT_TRUE(log.StatusLogEnabled());
  // Keeping moves the current log over ".x", so the old ".x" contents are lost.
  EXPECT_EQ(prefix.ReadHost(current + ".x"), "new\r\n");
  EXPECT_FALSE(prefix.HostExists(current));
  log.WriteLog("STATUS.log", "next");
  EXPECT_EQ(prefix.ReadHost(current), "03-07-2001 14:05:09| next\r\n");
}

TEST_F(ActivityLogTest, StartWithoutKeepingDeletesOnlyTheCurrentLog) {
  const std::string current = prefix.HostC("Agent/STATUS.log");
  prefix.WriteHost(current, "new\r\n");
  prefix.WriteHost(current + ".x", "old\r\n");
  log.StartStatusLog(false);
  EXPECT_FALSE(prefix.HostExists(current));
  EXPECT_EQ(prefix.ReadHost(current + ".x"), "old\r\n");
}

TEST_F(ActivityLogTest, EachStartSwitchesOnlyItsOwnLog) {
  // Passing false still turns the Tavo log on; the flag decides only about keeping.
  log.StartTavoLog(false);
  EXPECT_TRUE(log.TavoLogEnabled());
  EXPECT_FALSE(log.DatabankLogEnabled());
  EXPECT_FALSE(log.ConsoleLogEnabled());
  log.StartDatabankLog(true);
  log.StartInterfaceFileLog(true);
  log.StartConsoleLog(true);
  EXPECT_TRUE(log.DatabankLogEnabled() && log.InterfaceFileLogEnabled() && log.ConsoleLogEnabled());
  EXPECT_FALSE(log.StatusLogEnabled());
}

}  // namespace
}  // namespace yav
