/*
 * Tests ConsoleMessaging against a NodeFixture node whose local id is PC7. Receive looks up an
 * application's inbox under a FileLoc key, registers a default path on the first poll, strips
 * entry headers and SET SOURCE lines, and empties the inbox. Send, Reply, SendToApplication and
 * SendControlCommand append SET SOURCE plus DO or SENDTO entries to YAV/PO.POF. LastSource carries
 * the sender of the last received message into later Reply calls, and Console_use.log records each
 * message received or sent.
 */
#include "messaging/console_messaging.h"

#include "support/node_fixture.h"

namespace yav {
namespace {

using testing::ElementsAre;

// Fixture whose data, messaging and prefix objects all work on the same node, so what one writes
// the others read.
class MessagingTest : public test::NodeFixture {
 protected:
  // The lines of the console input, without the entries' header lines.
  std::vector<std::string> ConsoleLines() { return test::MessageLinesOf(Read("YAV/PO.POF")); }
};

// With no FileLoc entry yet, the first poll returns nothing and stores the default path. A message
// written at that host path is then returned by the next poll.
TEST_F(MessagingTest, FirstPollRegistersTheDefaultInbox) {
  EXPECT_EQ(messaging.Receive("FTP", 0), "");
  EXPECT_EQ(data.Query("C:\\FileLoc", "FTP interface"), "C:\\Agent\\FTP.interface.POF");
  prefix.WriteHost(prefix.HostC("Agent/FTP.interface.POF"), Header() + "\r\nOPEN\r\n");
  EXPECT_EQ(messaging.Receive("FTP", 0), "OPEN\r\n");
}

// Kind 0 maps to "interface" and kind 1 to "outbox". An unlisted kind such as 7 gets an empty
// suffix, giving the key "FTP " and the file name FTP..POF.
TEST_F(MessagingTest, InboxKeysAndDefaultNamesFollowTheKind) {
  const struct {
    int type;
    const char* key;
    const char* path;
  } cases[] = {
      {0, "FTP interface", "C:\\Agent\\FTP.interface.POF"},
      {1, "FTP outbox", "C:\\Agent\\FTP.outbox.POF"},
      {7, "FTP ", "C:\\Agent\\FTP..POF"},
  };
  for (const auto& c : cases) {
    messaging.Receive("FTP", c.type);
    EXPECT_EQ(ConsoleMessaging::InboxKey("FTP", c.type), c.key);
    EXPECT_EQ(data.Query("C:\\FileLoc", c.key), c.path);
  }
}

// After a read the inbox file is emptied. A poll of an empty inbox returns "" and leaves
// LastSource at PC3.
TEST_F(MessagingTest, EmptyInboxKeepsTheLastSource) {
  Write("FileLoc", Read("FileLoc") + "FTP interface=C:\\YAV\\FTP.POF\r\n");
  Write("YAV/FTP.POF", Header() + "\r\nSET SOURCE = PC3\r\nOPEN\r\n");
  EXPECT_EQ(messaging.Receive("FTP", 0), "OPEN");
  EXPECT_EQ(messaging.LastSource(), "PC3");
  EXPECT_EQ(Read("YAV/FTP.POF"), "");
  EXPECT_EQ(messaging.Receive("FTP", 0), "");
  EXPECT_EQ(messaging.LastSource(), "PC3");
}

// The first entry has only a header, so it is skipped. LastSource is preset to PC9 to show that it
// is replaced by the source of the entry actually returned.
TEST_F(MessagingTest, EntryWithoutTextIsPassedOverAndTheNextOneComes) {
  Write("FileLoc", Read("FileLoc") + "FTP interface=C:\\YAV\\FTP.POF\r\n");
  Write("YAV/FTP.POF", Header() + "\r\n" + Header() + "\r\nSET SOURCE = PC3\r\nOPEN\r\n");
  messaging.LastSource() = "PC9";
  prefix.Log().StartConsoleLog(false);
  EXPECT_EQ(messaging.Receive("FTP", 0), "OPEN");
  EXPECT_EQ(messaging.LastSource(), "PC3");
  // Only the message given out is logged.
  EXPECT_THAT(LogTexts("Console_use.log"),
              ElementsAre("Recieved [OPEN]", " Source = PC3", " AppName = FTP", " AppType = 0"));
  EXPECT_EQ(messaging.Receive("FTP", 0), "");
  EXPECT_EQ(messaging.LastSource(), "PC3");
}

// With no SET SOURCE line, the text keeps its trailing CRLF, and the source becomes 0.0.0.0.
TEST_F(MessagingTest, MessageWithoutHeaderComesFromNoParticularComputer) {
  Write("FileLoc", Read("FileLoc") + "FTP interface=C:\\YAV\\FTP.POF\r\n");
  Write("YAV/FTP.POF", Header() + "\r\nOPEN\r\n");
  EXPECT_EQ(messaging.Receive("FTP", 0), "OPEN\r\n");
  EXPECT_EQ(messaging.LastSource(), "0.0.0.0");
}

// A "!" surrounded by spaces is still taken as a presence check. It is answered to the sender with
// "User:!!" and Receive returns nothing.
TEST_F(MessagingTest, PresenceCheckIsAnsweredAndNotPassedOn) {
  Write("FileLoc", Read("FileLoc") + "FTP interface=C:\\YAV\\FTP.POF\r\n");
  Write("YAV/FTP.POF", Header() + "\r\nSET SOURCE = PC3\r\n  !  \r\n");
  EXPECT_EQ(messaging.Receive("FTP", 0), "");
  EXPECT_THAT(ConsoleLines(), ElementsAre("SET SOURCE = PC7", "SENDTO [PC3] User:!!"));
}

TEST_F(MessagingTest, SendWritesDoOrSendtoWithTheLocalIdInTheHeader) {
  std::string source;
  messaging.Send(source, "0.0.0.0", "User: CD inserted");
  EXPECT_EQ(source, "PC7");
  std::string other = "PC9";
  messaging.Send(other, " 0.0.0.0", "x");
  std::string empty;
  messaging.Send(empty, "", "");
  EXPECT_THAT(ConsoleLines(),
              ElementsAre("SET SOURCE = PC7", "DO User: CD inserted", "SET SOURCE = PC9",
                          "SENDTO [ 0.0.0.0] x", "SET SOURCE = PC7", "DO "));
}

TEST_F(MessagingTest, ReplyGoesToTheLastSender) {
  messaging.LastSource() = "PC3";
  messaging.Reply("CD OUT");
  messaging.LastSource() = "0.0.0.0";
  messaging.Reply("hello");
  EXPECT_THAT(ConsoleLines(), ElementsAre("SET SOURCE = PC7", "SENDTO [PC3] CD OUT",
                                          "SET SOURCE = PC7", "DO hello"));
}

TEST_F(MessagingTest, SendToApplicationSkipsLocalApplicationsThatDoNotRun) {
  std::string computer;
  messaging.SendToApplication(computer, "FTP", "text");
  EXPECT_EQ(computer, "PC7");
  EXPECT_FALSE(Exists("YAV/PO.POF"));
  data.Set("C:\\YAV\\STATUS", "FTP running", "Yes");
  std::string none = "0.0.0.0";
  messaging.SendToApplication(none, "FTP", "text");
  std::string remote = "PC3";
  messaging.SendToApplication(remote, "OPEN", "x");
  EXPECT_THAT(ConsoleLines(), ElementsAre("SET SOURCE = PC7", "SENDTO [PC7] FTP:text",
                                          "SET SOURCE = PC7", "SENDTO [PC3] OPEN:x"));
}

// Commands 1 to 9 map to Shell texts, with the address inserted where the text needs one and the
// application name used for 8. Commands 0 and 10 give empty text.
TEST_F(MessagingTest, ControlCommandsBecomeShellTexts) {
  const struct {
    int command;
    const char* text;
  } cases[] = {
      {1, "Shell: IP,192.0.2.5"},
      {2, "Shell: Please synchronize"},
      {3, "Shell: Send ID"},
      {4, "Shell: Send ID List"},
      {5, "Shell: ID,192.0.2.5"},
      {6, "Shell: Remove,192.0.2.5"},
      {7, "Shell: Status,192.0.2.5"},
      {8, "Shell: Return, FTP: Echo reply"},
      {9, "Shell: YAV Plug,192.0.2.5"},
      {0, ""},
      {10, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ControlCommandText(c.command, "FTP", "192.0.2.5"), c.text) << c.command;
  }
  std::string source;
  prefix.Log().StartConsoleLog(false);
  messaging.SendControlCommand("FTP", source, 1, "192.0.2.5");
  EXPECT_THAT(ConsoleLines(), ElementsAre("SET SOURCE = PC7", "DO Shell: IP,192.0.2.5"));
  const auto log = LogTexts("Console_use.log");
  // The source line is the third from the end of the log and, unlike the log of Send, has no
  // leading space.
  EXPECT_EQ(log.at(log.size() - 3), "SourceComputer = PC7");
}

TEST_F(MessagingTest, ReceiveLogsWhatItTook) {
  Write("FileLoc", Read("FileLoc") + "FTP interface=C:\\YAV\\FTP.POF\r\n");
  Write("YAV/FTP.POF", Header() + "\r\nSET SOURCE = PC3\r\nOPEN\r\n");
  prefix.Log().StartConsoleLog(false);
  messaging.Receive("FTP", 0);
  EXPECT_THAT(LogTexts("Console_use.log"),
              ElementsAre("Recieved [OPEN]", " Source = PC3", " AppName = FTP", " AppType = 0"));
}

// The logged entry still holds its CRLF, so the Sent line splits into two log texts.
TEST_F(MessagingTest, SentLogLineCarriesTheEntryAsAppended) {
  prefix.Log().StartConsoleLog(false);
  std::string source;
  messaging.Send(source, "PC3", "User:hi");
  EXPECT_THAT(LogTexts("Console_use.log"),
              ElementsAre("Sent [SET SOURCE = PC7", "SENDTO [PC3] User:hi] to [C:\\YAV\\PO.POF]",
                          " SourceComputer = PC7", " ToComputer = PC3", " Text = User:hi"));
}

}  // namespace
}  // namespace yav
