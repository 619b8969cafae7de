/*
 * Exercises the STATUS registry on a fake node: locating the STATUS databank, registering
 * applications, reading Pulse, the running and installed tests, starting an application and
 * waiting for it to register, and the size guard that has Rodero repair an oversized databank. The
 * waits are driven by hooks on the fakes. The launcher records each start and calls onStart, and
 * the window side counts yields and calls onYield. The clock counts sleeps and calls onSleep. A
 * test plays the other program by setting these hooks, usually writing to STATUS from inside them.
 */
#include "status/status_registry.h"

#include "support/node_fixture.h"

namespace yav {
namespace {

using testing::ElementsAre;

class StatusTest : public test::NodeFixture {
 protected:
  // A STATUS databank of exactly size bytes, Rodero registered as installed.
  void StatusOfSize(std::size_t size) {
    std::string content = "Local ID=PC7\r\nRodero path=C:\\Tools\\Rodero.EXE\r\nPad=";
    // Pads the file to exactly size bytes: the fixed text is 51 bytes and the closing CRLF is 2,
    // so size 30720 gives 30667 x's; size must be at least 53.
    content += std::string(size - content.size() - 2, 'x') + "\r\n";
    Write("YAV/STATUS", content);
  }
};

TEST_F(StatusTest, MissingStatusKeyDefaultsToTheTemporaryDirectory) {
  Write("FileLoc", "Temporary path=C:\\Temp\r\n");
  // Drops cached databank content so that the new registry reads the FileLoc just written.
  data.ClearDatabankCaches();
  StatusRegistry fresh(data, prefix.Log(), prefix.Files(), prefix.Time(), prefix.Env(), launcher,
                       ui);
  fresh.LocateStatusDatabank();
  EXPECT_EQ(fresh.StatusDatabankPath(), "C:\\Temp\\STATUS");
  // With no STATUS key, the path is the temporary path plus \STATUS, and it is added to FileLoc as
  // a new entry.
  EXPECT_EQ(Read("FileLoc"), "Temporary path=C:\\Temp\r\nSTATUS=C:\\Temp\\STATUS\r\n");
}

TEST_F(StatusTest, RegistrationRecordsRunningDateTimeAndPath) {
  FixedEnvironment environment("C:\\Agent", "ysp.exe");
  StatusRegistry agent(data, prefix.Log(), prefix.Files(), prefix.Time(), environment, launcher,
                       ui);
  agent.RegisterApplication("FTP");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "FTP running"), "Yes");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "FTP last login date"), "03-07-2001");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "FTP last login time"), "14:05:09");
  // The recorded path joins the environment's directory and program name, with the extension in
  // upper case; the date is written month first.
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "FTP path"), "C:\\Agent\\ysp.EXE");
  agent.SetApplicationInfo("FTP", "ID", "YAV Service Pack v119d");
  EXPECT_EQ(agent.GetApplicationInfo("FTP", "ID"), "YAV Service Pack v119d");
  EXPECT_EQ(agent.GetApplicationPath("FTP"), "C:\\Agent\\ysp.EXE");
  EXPECT_EQ(agent.GetApplicationRunDate("FTP"), "03-07-2001");
  EXPECT_EQ(agent.GetApplicationRunTime("FTP"), "14:05:09");
  agent.UnregisterApplication("FTP");
  // Unregistering sets running to No but keeps the path, so the application still counts as
  // installed.
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "FTP running"), "No");
  EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "FTP path"), "C:\\Agent\\ysp.EXE");
}

TEST_F(StatusTest, RegistrationThatNeverTakesGivesUpAfterAFewPausedTries) {
  // STATUS points at an unmapped drive, so every registration attempt fails.
  Write("FileLoc", "Temporary path=C:\\Temp\r\nSTATUS=Q:\\unmapped\\STATUS\r\n");
  StatusRegistry stuck(data, prefix.Log(), prefix.Files(), prefix.Time(), prefix.Env(), launcher,
                       ui);
  prefix.Log().StartStatusLog(false);
  stuck.RegisterApplication("FTP");
  int retries = 0;
  for (const auto& text : LogTexts("STATUS.log"))
    retries += text.find("Retrying...") != std::string::npos;
  // One Retrying line per attempt and a sleep only between attempts, so there is one sleep fewer
  // than attempts.
  EXPECT_EQ(retries, StatusRegistry::kRegisterAttempts);
  EXPECT_EQ(prefix.Time().Sleeps(), StatusRegistry::kRegisterAttempts - 1);
  EXPECT_EQ(LogTexts("STATUS.log").back(), "Registration of [FTP] given up.");
}

TEST_F(StatusTest, PulseIsReadLenientlyAndDefaultsTo1000) {
  // A missing, non-numeric or zero value gives 1000 and writes 1000 back; otherwise the leading
  // number is used and the stored text is left alone. Fractions round half to even (250.5 to 250,
  // 251.5 to 252), negatives are kept, and a value too large for 32 bits gives 0.
  const struct {
    const char* stored;  // nullptr: no Pulse entry
    std::int32_t pulse;
    const char* after;
  } cases[] = {
      {nullptr, 1000, "1000"}, {"abc", 1000, "1000"},
      {"0", 1000, "1000"},     {"250abc", 250, "250abc"},
      {"250.5", 250, "250.5"}, {"251.5", 252, "251.5"},
      {"-40", -40, "-40"},     {"99999999999", 0, "99999999999"},
  };
  for (const auto& c : cases) {
    // STATUS is rewritten whole each round, so no Pulse entry survives from the case before.
    Write("YAV/STATUS", std::string("Local ID=PC7\r\n") +
                            (c.stored ? std::string("Pulse=") + c.stored + "\r\n" : ""));
    EXPECT_EQ(status.GetPulse(), c.pulse) << (c.stored ? c.stored : "absent");
    EXPECT_EQ(data.Query("C:\\YAV\\STATUS", "Pulse"), c.after);
  }
  prefix.Log().StartStatusLog(false);
  status.GetPulse();
  // The log quotes the stored text with a leading space, not the 0 that was returned.
  EXPECT_EQ(LogTexts("STATUS.log").back(), "Retrieved YAV Pulse as [ 99999999999]");
}

TEST_F(StatusTest, RunningMeansYesInAnyCaseAndInstalledMeansAPath) {
  // Running is true only for yes in any case after trimming, so Y and True count as no; a path of
  // only spaces means not installed.
  Write("YAV/STATUS",
        "Local ID=PC7\r\nA running= yes \r\nB running=Y\r\nC running=True\r\n"
        "A path=   \r\nB path=C:\\b.exe\r\n");
  EXPECT_TRUE(status.IsApplicationRunning("A"));
  EXPECT_FALSE(status.IsApplicationRunning("B"));
  EXPECT_FALSE(status.IsApplicationRunning("C"));
  EXPECT_FALSE(status.IsApplicationInstalled("A"));
  EXPECT_TRUE(status.IsApplicationInstalled("B"));
  EXPECT_EQ(status.GetLocalID(), "PC7");
}

TEST_F(StatusTest, EnsureStartsAnInstalledApplicationAndWaitsForItToRegister) {
  Write("YAV/STATUS", "Local ID=PC7\r\nKorvane path=C:\\Program Files\\Korvane.exe\r\n");
  // Once launched, the fake marks Korvane running on the twelfth yield; the wait must end within
  // about a dozen yields after that.
  launcher.onStart = [&](const std::string&) {
    ui.onYield = [&] {
      if (ui.yields == 12) data.Set("C:\\YAV\\STATUS", "Korvane running", "Yes");
    };
  };
  status.EnsureApplicationRunning("Korvane", kWindowMinimisedNoFocus);
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].commandLine, "C:\\Program Files\\Korvane.exe");
  EXPECT_EQ(launcher.starts[0].windowStyle, 6);
  EXPECT_GE(ui.yields, 12);
  EXPECT_LE(ui.yields, 25);
}

TEST_F(StatusTest, EnsureDoesNothingForRunningOrMissingApplications) {
  Write("YAV/STATUS", "Local ID=PC7\r\nA path=C:\\a.exe\r\nA running=Yes\r\nB path=  \r\n");
  prefix.Log().StartStatusLog(false);
  status.EnsureApplicationRunning("A", 6);
  status.EnsureApplicationRunning("B", 6);
  EXPECT_TRUE(launcher.starts.empty());
  // The log shows that installed is checked first, and a missing application stops before the
  // running check.
  EXPECT_THAT(LogTexts("STATUS.log"),
              ElementsAre("Supposed to make sure [A] is running...",
                          "Determined if [A] is installed as [True]",
                          "Determined if [A] is running as [True]", " App now running!",
                          "Supposed to make sure [B] is running...",
                          "Determined if [B] is installed as [False]", " App not installed"));
}

TEST_F(StatusTest, EnsureGivesUpOnAnApplicationThatNeverRegisters) {
  Write("YAV/STATUS", "Local ID=PC7\r\nA path=C:\\a.exe\r\n");
  status.EnsureApplicationRunning("A", 6);
  EXPECT_EQ(launcher.starts.size(), 1u);
  // Each yield lets 100 ms pass: the wait ended near its time limit.
  EXPECT_GE(ui.yields, StatusRegistry::kEnsureTimeoutSeconds * 10 - 20);
  EXPECT_LE(ui.yields, StatusRegistry::kEnsureTimeoutSeconds * 10 + 20);
}

TEST_F(StatusTest, EnsureStopsWaitingOnceTheProcessEnds) {
  Write("YAV/STATUS", "Local ID=PC7\r\nA path=C:\\a.exe\r\n");
  // Marks the process as ending on the third yield; the wait stops there without yielding again.
  ui.onYield = [&] { ui.ending = ui.yields == 3; };
  status.EnsureApplicationRunning("A", 6);
  EXPECT_EQ(ui.yields, 3);
}

TEST_F(StatusTest, SizeGuardPassesAtTheLimit) {
  // 30720 bytes is not over the 30k limit, so there is no warning and no repair run.
  StatusOfSize(30720);
  status.LocateStatusDatabank();
  EXPECT_TRUE(ui.warnings.empty());
  EXPECT_TRUE(launcher.starts.empty());
}

TEST_F(StatusTest, OversizedStatusWaitsForRoderoToRepairIt) {
  StatusOfSize(30721);
  // Rodero registers at once, shrinks the databank two seconds later, then
  // records that it no longer runs.
  launcher.onStart = [&](const std::string& command) {
    EXPECT_EQ(command, "C:\\Tools\\Rodero.EXE");
    data.Set("C:\\YAV\\STATUS", "Rodero running", "Yes");
    // Captured by value because the sleep hook runs long after this start hook has returned.
    const int startedAt = prefix.Time().Sleeps();
    prefix.Time().onSleep = [&, startedAt] {
      // An exact match, so the shrink is written only once, 2000 sleeps after the start.
      if (prefix.Time().Sleeps() != startedAt + 2000) return;
      Write("YAV/STATUS",
            "Local ID=PC7\r\nRodero path=C:\\Tools\\Rodero.EXE\r\n"
            "Rodero running=No\r\n");
    };
  };
  prefix.Log().StartStatusLog(false);
  status.LocateStatusDatabank();
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_EQ(ui.warnings[0],
            "YAV STATUS subsystem|The STATUS databank size has been determined to be too big "
            "(over 30k), which would otherwise cause this application to stop responding. "
            "\r\n\r\nThis application will now wait until the error is repaired and then resume "
            "loading.\r\n\r\nPress OK to begin.");
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].windowStyle, 6);
  const auto texts = LogTexts("STATUS.log");
  // The last-but-one log line reports Rodero's end, spelled as the code writes it.
  EXPECT_EQ(texts.at(texts.size() - 2), "Rodero program finnished.");
  EXPECT_GE(prefix.Time().Sleeps(), 2000);
  EXPECT_LT(prefix.Time().Sleeps(), 4000);
}

TEST_F(StatusTest, RepairLeavingMoreThan51199BytesKeepsWaitingUntilTheLimit) {
  // Rodero reports itself finished at once but leaves 51200 bytes, so the wait runs on to the
  // repair time limit.
  StatusOfSize(51200);
  launcher.onStart = [&](const std::string&) {
    data.Set("C:\\YAV\\STATUS", "Rodero running", "No");
  };
  status.LocateStatusDatabank();
  // Polled once a second, a millisecond per sleep, until the limit.
  EXPECT_GE(prefix.Time().Sleeps(), StatusRegistry::kRepairTimeoutSeconds * 1000);
}

TEST_F(StatusTest, RepairLeaving51199BytesIsAccepted) {
  // Starts over the 30k limit; after repair, 51199 bytes is still accepted, because the repair
  // check allows up to 51199 rather than 30720.
  StatusOfSize(51199 + 1);
  launcher.onStart = [&](const std::string&) {
    StatusOfSize(51199 - 19);
    data.Set("C:\\YAV\\STATUS", "Rodero running", "No");  // adds 19 bytes: 51199 in all
  };
  status.LocateStatusDatabank();
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/STATUS")).size(), 51199u);
  EXPECT_LT(prefix.Time().Sleeps(), 100);
}

}  // namespace
}  // namespace yav
