/*
 * Tests the timer tick that drives the four services: the timer interval after idle and busy
 * ticks, the caption's busy mark, one message per service per tick, inboxes of switched-off
 * services, answers to "?", exit requests, CD in and out, and ticks that must not nest. SetUp
 * loads the host and answers Yes to the Korvane question, so CD support stays on alongside OPEN,
 * WRITE and FTP.
 */
#include "support/agent_fixture.h"

namespace yav {
namespace {

using testing::ElementsAre;

class TickTest : public test::AgentFixture {
 protected:
  void SetUp() override {
    host().Load();
    ui().answerYes = true;  // CD support stays on without Korvane
    SwitchOn({Check::kCdSupport, Check::kOpen, Check::kWrite, Check::kFtp});
  }
};

TEST_F(TickTest, IdleTicksWaitThePulsePlusATenthAtMostTwoSeconds) {
  const struct {
    const char* pulse;
    int idle;
  } cases[] = {{"500", 600}, {"2500", 2000}, {"1900", 2000}, {"junk", 1100}};
  for (const auto& c : cases) {
    agent().data.Set("C:\\YAV\\STATUS", "Pulse", c.pulse);
    host().Tick();
    EXPECT_EQ(ui().interval, c.idle) << c.pulse;
    EXPECT_EQ(ui().Caption(), "YAV Service Pack v119d");
  }
}

TEST_F(TickTest, BusyTickComesBackAfterOneMillisecondAndSaysSo) {
  agent().data.Set("C:\\YAV\\STATUS", "Pulse", "500");
  Post("WRITE", "notes, a");
  host().Tick();
  EXPECT_EQ(ui().interval, 1);
  // A busy tick marks the plain ID caption with " !!!". A caption set to anything else, here
  // another status text, is left alone.
  EXPECT_EQ(ui().Caption(), "YAV Service Pack v119d !!!");
  ui().SetCaption("Updating info: CALC");
  Post("WRITE", "notes, b");
  host().Tick();
  EXPECT_EQ(ui().Caption(), "Updating info: CALC");
}

TEST_F(TickTest, EachServiceTakesOneMessagePerTick) {
  Post("WRITE", "one, 1");
  Post("WRITE", "two, 2");
  // Both requests wait in the same inbox, but WRITE takes only the first on this tick.
  host().Tick();
  EXPECT_TRUE(Exists("Agent/ONE.txt"));
  EXPECT_FALSE(Exists("Agent/TWO.txt"));
  host().Tick();
  EXPECT_TRUE(Exists("Agent/TWO.txt"));
}

TEST_F(TickTest, SwitchedOffServicesLeaveTheirInboxAlone) {
  // Only the box state changes here, and the tick reads it, so the message stays in the inbox.
  ui().SetCheckState(Check::kWrite, 0);
  Post("WRITE", "one, 1");
  host().Tick();
  EXPECT_FALSE(Exists("Agent/ONE.txt"));
  EXPECT_NE(Read("YAV/Inbox/WRITE.POF"), "");
}

TEST_F(TickTest, QuestionMarksAreAnsweredByteForByteAndAreNotBusy) {
  for (const char* inbox : {"CD", "OPEN", "WRITE", "FTP"}) Post(inbox, "?");
  host().Tick();
  // Answering "?" is not busy, so the interval is the idle 1100 of the default pulse.
  EXPECT_EQ(ui().interval, 1100);
  // The answers come in the order CD, OPEN, WRITE, FTP, each after its own SET SOURCE line. OPEN
  // has no programs, so its answer is only an empty line.
  EXPECT_THAT(
      ConsoleLines(),
      ElementsAre("SET SOURCE = PC1",
                  "SENDTO [PC3] User:'YAV CD' support in YAV Service Pack v119d",
                  "CD Support: CD IN", "CD Support: CD OUT", "SET SOURCE = PC1",
                  "SENDTO [PC3] User:File/program opening service for YAV in YAV Service Pack "
                  "v119d",
                  "", "SET SOURCE = PC1",
                  "SENDTO [PC3] User:YAV Quick ASCII writing service in YAV Service Pack v119d",
                  "WRITE: aFilename, aMessage", "SET SOURCE = PC1",
                  "SENDTO [PC3] User:File transfer service for YAV in YAV Service Pack v119d",
                  "FTP: Upload, aFilename, aComputer", "FTP: Query upload, aFilename",
                  "FTP: Download destination, aFilename", ""));
}

TEST_F(TickTest, ExitFromAnyServiceEndsTheRunAndNothingLaterRuns) {
  for (const char* inbox : {"CD", "OPEN", "WRITE", "FTP"}) {
    // Each pass replaces the fixture's node with a fresh PC1 and reruns SetUp, so every inbox is
    // tried from a clean start. The CD variant also shows blanks and case do not matter.
    node = std::make_unique<test::TestNode>("PC1");
    SetUp();
    Post(inbox, inbox == std::string("CD") ? "  exit " : "Exit");
    Post("FTP", "?");
    host().Tick();
    EXPECT_TRUE(ui().ended) << inbox;
    EXPECT_TRUE(host().Ended());
    // For the FTP inbox the "?" stands in the same inbox behind "Exit", so this check is left out
    // for that case.
    if (std::string(inbox) != "FTP") {
      EXPECT_TRUE(ConsoleLines().empty()) << inbox;
    }
    for (const char* app : {"CD support", "OPEN", "FTP", "WRITE", "Service Pack"}) {
      EXPECT_EQ(agent().data.Query("C:\\YAV\\STATUS", std::string(app) + " running"), "No");
    }
    host().Tick();  // no tick runs after the end
    // The "?" was not taken: it waits in the inbox, or in the inbox's
    // journal when the inbox was taken with the "EXIT".
    std::string waiting = Read("YAV/Inbox/FTP.POF");
    // Every file in Temp is read as well, because the "?" may wait in the inbox's journal there.
    for (const auto& file : std::filesystem::directory_iterator(node->prefix.HostC("Temp"))) {
      waiting += node->prefix.ReadHost(file.path().string());
    }
    EXPECT_NE(waiting.find("\r\n?\r\n"), std::string::npos) << inbox;
  }
}

TEST_F(TickTest, CdInCopiesAutorunTellsTheConsoleAndStartsListedPrograms) {
  const std::string cd = node->prefix.AddDrive("d:", "cdrom");
  node->prefix.WriteHost(cd + "/Autorun.inf", "[autorun]\r\nopen=setup.exe\r\n");
  node->prefix.WriteHost(cd + "/SETUP.EXE", "");
  node->prefix.WriteHost(cd + "/readme.txt", "");
  node->prefix.WriteHost(cd + "/blank.dat", "");
  // Only setup.exe has a command. blank.dat has a blank one and readme.txt has none, so neither is
  // started.
  Write("Agent/CDs.txt", "setup.exe=D:\\SETUP.EXE /quiet\r\nblank.dat=   \r\n");
  agent().data.Set(host().SettingsDatabank(), "CD support drive selection", "D:");
  SwitchOn({Check::kAutoTest});
  Post("CD", " cd in ");
  host().Tick();
  // " cd in " is trimmed and matched regardless of case, and the drive box follows the saved D:.
  EXPECT_EQ(ui().DriveText(), "d:");
  // Equal but for case: nothing is written, and the file written a moment
  // ago is too fresh to answer from the write cache.
  EXPECT_EQ(agent().data.Query(host().SettingsDatabank(), "CD support drive selection"), "D:");
  EXPECT_EQ(Read("Agent/CD info.txt"), "[autorun]\r\nopen=setup.exe\r\n");
  EXPECT_THAT(ConsoleLines(), ElementsAre("SET SOURCE = PC1", "DO User: CD inserted"));
  ASSERT_EQ(launcher().starts.size(), 1u);
  EXPECT_EQ(launcher().starts[0].commandLine, "D:\\SETUP.EXE /quiet");
  // CD programs start with window style 6, and starting one makes the tick busy.
  EXPECT_EQ(launcher().starts[0].windowStyle, 6);
  EXPECT_EQ(ui().interval, 1);

  Post("CD", "CD OUT");
  host().Tick();
  // CD OUT deletes the copied Autorun text and tells the console the CD was ejected.
  EXPECT_FALSE(Exists("Agent/CD info.txt"));
  EXPECT_EQ(ConsoleLines().back(), "DO User: CD ejected");
}

TEST_F(TickTest, CdInWithoutAutoTestStartsNothingAndOtherTextsAreIgnored) {
  Write("Agent/CDs.txt", "x=C:\\x.exe\r\n");
  Post("CD", "CD IN");
  Post("CD", " ?", "");  // without a header nothing trims it
  host().Tick();
  host().Tick();
  // AutoTest is off, so the listed program is not started.
  EXPECT_TRUE(launcher().starts.empty());
  EXPECT_THAT(ConsoleLines(), ElementsAre("SET SOURCE = PC1", "DO User: CD inserted"));
  // The second tick only handled " ?", which is ignored and not busy, so the interval goes back to
  // the idle 1100.
  EXPECT_EQ(ui().interval, 1100);  // " ?" was not busy
}

TEST_F(TickTest, TicksNeverOverlap) {
  // A tick that yields while waiting for the Querier lets the timer fire:
  // the nested tick must not run.
  int nestedTicks = 0;
  // When the Querier opens, a yield handler is set. It posts WRITE, tries a tick from inside the
  // wait, and then presses OK, which ends the wait.
  ui().onQuerier = [&] {
    ui().onYield = [&] {
      Post("WRITE", "nested, x");
      host().Tick();
      ++nestedTicks;
      host().OnQuerierOk();
    };
  };
  Post("FTP", "Query upload, C:\\a.txt", "PC2");
  host().Tick();
  EXPECT_EQ(nestedTicks, 1);
  // The inner tick returned without running, so the WRITE request is still waiting.
  EXPECT_FALSE(Exists("Agent/NESTED.txt"));
  ui().onYield = nullptr;
  // With the yield handler cleared, the next tick takes the waiting request.
  host().Tick();
  EXPECT_TRUE(Exists("Agent/NESTED.txt"));
}

}  // namespace
}  // namespace yav
