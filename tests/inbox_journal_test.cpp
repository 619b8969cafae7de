// Taking messages from an inbox through its journal: every entry once, in
// the face of writers that take no lock, hold the file open or write an
// entry in pieces, of restarts, leftovers and files that cannot be moved.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/descriptor.h"
#include "platform/posix_file_system.h"
#include "support/faulty_file_system.h"
#include "support/node_fixture.h"

namespace yav {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::Le;
using testing::UnorderedElementsAre;

// A writer as the cluster's other programs are: it opens the inbox for
// appending, writes with plain write() calls, and closes when it likes.
class PlainWriter {
 public:
  explicit PlainWriter(const std::string& host)
      : fd_(open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)) {}
  ~PlainWriter() { Close(); }
  PlainWriter(const PlainWriter&) = delete;
  PlainWriter& operator=(const PlainWriter&) = delete;
  void Write(const std::string& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class InboxJournalTest : public test::NodeFixture {
 protected:
  InboxJournalTest() {
    Write("FileLoc", Read("FileLoc") + "WRITE interface=C:\\YAV\\WRITE.POF\r\n");
    interfaces.SetNoticeStream(notices);
  }

  static std::string Entry(const std::string& text) { return Header() + "\r\n" + text + "\r\n"; }
  std::string InboxHost() { return prefix.HostC("YAV/WRITE.POF"); }
  void Send(const std::string& bytes) { PlainWriter(InboxHost()).Write(bytes); }

  // One message, without its line end; "" when none is ready.
  static std::string Take(ConsoleMessaging& from) {
    std::string text = from.Receive("WRITE", 0);
    if (text.ends_with("\r\n")) text.resize(text.size() - 2);
    return text;
  }
  std::vector<std::string> Drain(ConsoleMessaging& from) {
    std::vector<std::string> texts;
    for (std::string text; !(text = Take(from)).empty();) {
      texts.push_back(text);
      from.FinishMessages();
    }
    return texts;
  }
  std::vector<std::string> Drain() { return Drain(messaging); }
  // Two readers of one inbox, each finishing what it took before the other
  // polls, get every entry once, in order.
  void ExpectTurnsShared(ConsoleMessaging& one, ConsoleMessaging& other) {
    Send(Entry("1") + Entry("2"));
    std::vector<std::string> got;
    for (int turn = 0; turn < 6; ++turn) {
      ConsoleMessaging& reader = turn % 2 == 0 ? one : other;
      const std::string text = Take(reader);
      reader.FinishMessages();
      if (!text.empty()) got.push_back(text);
      if (turn == 1) Send(Entry("3") + Entry("4"));
    }
    EXPECT_THAT(got, ElementsAre("1", "2", "3", "4"));
  }
  // Files left in the temporary directory other than the journal's log.
  std::vector<std::string> MovedFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("Temp"))) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".journal")) names.push_back(name);
    }
    return names;
  }
  std::size_t NoticesContaining(const std::string& text) {
    std::size_t count = 0;
    std::istringstream lines(notices.str());
    for (std::string line; std::getline(lines, line);) count += line.find(text) != line.npos;
    return count;
  }

  std::ostringstream notices;
};

TEST_F(InboxJournalTest, EveryEntryComesOnceInOrderAndEmptyOnesArePassedOver) {
  Send("stray line\r\n" + Entry("A") + Header() + "\r\n" + Entry("B\r\nsecond line") + Entry("C"));
  // Lines before the first header are a message of their own: joined to
  // the next entry they would merge two messages into one.
  EXPECT_THAT(Drain(), ElementsAre("stray line", "A", "B\r\nsecond line", "C"));
  EXPECT_THAT(MovedFiles(), ElementsAre());
  EXPECT_EQ(Read("YAV/WRITE.POF"), "");  // the inbox stays, empty
  Send(Entry("D"));
  EXPECT_THAT(Drain(), ElementsAre("D"));
}

TEST_F(InboxJournalTest, WriterHoldingTheInboxOpenAcrossATakeLosesNothing) {
  PlainWriter early(InboxHost());
  early.Write(Entry("A"));
  // The inbox is moved while the writer holds it: its last entry waits, as
  // more of it may come.
  EXPECT_EQ(Take(messaging), "");
  early.Write(Entry("B"));  // lands in the moved file
  Send(Entry("C"));         // a new file at the inbox's name
  EXPECT_EQ(Take(messaging), "A");
  messaging.FinishMessages();
  EXPECT_EQ(Take(messaging), "C");
  messaging.FinishMessages();
  EXPECT_EQ(Take(messaging), "");  // B is still the open file's last entry
  EXPECT_FALSE(MovedFiles().empty());
  early.Write(Entry("D"));
  early.Close();
  EXPECT_THAT(Drain(), ElementsAre("B", "D"));
  EXPECT_THAT(MovedFiles(), ElementsAre());
}

TEST_F(InboxJournalTest, HeaderAloneWaitsForItsTextOrAQuietWhile) {
  PlainWriter pieces(InboxHost());
  pieces.Write(Header() + "\r\n");
  EXPECT_EQ(Take(messaging), "");
  prefix.Time().AdvanceSeconds(1);
  pieces.Write("SET SOURCE = PC3\r\n");
  pieces.Write("OPEN\r\n");
  pieces.Close();
  EXPECT_EQ(Take(messaging), "OPEN");
  EXPECT_EQ(messaging.LastSource(), "PC3");
  messaging.FinishMessages();

  // A writer that opens the inbox again for the text: the text comes alone,
  // never joined to another sender's entry.
  Send(Header() + "\r\n");
  EXPECT_EQ(Take(messaging), "");
  Send("T\r\n" + Entry("E"));
  EXPECT_THAT(Drain(), ElementsAre("T", "E"));
  EXPECT_FALSE(MovedFiles().empty());
  prefix.Time().AdvanceSeconds(JournalSettings{}.quietSeconds + 1);
  EXPECT_THAT(Drain(), ElementsAre());  // the header alone is passed over
  EXPECT_THAT(MovedFiles(), ElementsAre());
}

TEST_F(InboxJournalTest, RestartGoesOnWhereTheLastRunStopped) {
  Send(Entry("1") + Entry("2") + Entry("3") + Entry("4"));
  EXPECT_EQ(Take(messaging), "1");
  messaging.FinishMessages();
  EXPECT_EQ(Take(messaging), "2");  // the run dies while acting on 2
  InterfaceFiles files(prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env(), random, data,
                       status);
  files.InitInterfaceFileAccess();
  ConsoleMessaging restarted(data, files, status, prefix.Log(), prefix.Env());
  EXPECT_THAT(Drain(restarted), ElementsAre("2", "3", "4"));
  EXPECT_THAT(MovedFiles(), ElementsAre());
}

TEST_F(InboxJournalTest, TwoReadersTakingTurnsShareTheJournal) {
  // As yavctl receive beside the running agent.
  InterfaceFiles files(prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env(), random, data,
                       status);
  files.InitInterfaceFileAccess();
  ConsoleMessaging other(data, files, status, prefix.Log(), prefix.Env());
  ExpectTurnsShared(messaging, other);
}

TEST_F(InboxJournalTest, InboxesOfOneNameInTwoDirectoriesKeepTheirMessagesApart) {
  Write("FileLoc", Read("FileLoc") + "OPEN interface=C:\\YAV\\Other\\WRITE.POF\r\n");
  Send(Entry("for WRITE"));
  Write("YAV/Other/WRITE.POF", Entry("for OPEN"));
  EXPECT_EQ(messaging.Receive("OPEN", 0), "for OPEN\r\n");
  EXPECT_EQ(Take(messaging), "for WRITE");
  EXPECT_EQ(messaging.Receive("OPEN", 0), "");
  EXPECT_EQ(Take(messaging), "");
}

TEST_F(InboxJournalTest, LeftoverMovedFilesAreMergedBackWithoutRepeats) {
  const struct {
    const char* name;
    std::string leftover;
    std::string inbox;
    std::vector<std::string> expected;
  } cases[] = {
      // A removal killed after copying the rest back: only the top is new.
      {"rest copied",
       Entry("A") + Entry("B") + Entry("C"),
       Entry("D") + Entry("B") + Entry("C"),
       {"A", "B", "C", "D"}},
      // Killed before: everything in the moved file is new.
      {"rest not copied", Entry("A") + Entry("B"), Entry("D"), {"A", "B", "D"}},
  };
  for (const auto& c : cases) {
    Write("Temp/VAZ.WRITE.POF.1.7.TMP", c.leftover);
    Write("YAV/WRITE.POF", c.inbox);
    InterfaceFiles files(prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env(), random, data,
                         status);
    files.InitInterfaceFileAccess();
    ConsoleMessaging started(data, files, status, prefix.Log(), prefix.Env());
    std::vector<std::string> got = Drain(started);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_THAT(MovedFiles(), ElementsAre()) << c.name;
  }
}

TEST_F(InboxJournalTest, EntryOverTheLimitIsRefusedAndTheRestComes) {
  Write("FileLoc", Read("FileLoc") + "Message size limit=100\r\n");
  Send(Entry("A") + Entry(std::string(5000, 'x')) + Entry("B"));
  EXPECT_THAT(Drain(), ElementsAre("A", "B"));
  EXPECT_EQ(NoticesContaining("Refused an entry of more than 100 bytes"), 1U) << notices.str();
  EXPECT_THAT(LogTexts("VAZ_use.log"), testing::Contains(testing::HasSubstr("Refused")));
}

// The limit holds for the last entry of the inbox too, whether or not the
// reader looked at it while it was being written; as its writer may still
// be adding to it, it is refused once it has been quiet a while.
TEST_F(InboxJournalTest, LastEntryOverTheLimitIsRefusedToo) {
  Write("FileLoc", Read("FileLoc") + "Message size limit=100\r\n");
  Send(Entry("A") + Entry(std::string(5000, 'x')));
  EXPECT_THAT(Drain(), ElementsAre("A"));
  prefix.Time().AdvanceSeconds(JournalSettings{}.quietSeconds + 1);
  EXPECT_THAT(Drain(), ElementsAre());
  EXPECT_EQ(NoticesContaining("Refused an entry of more than 100 bytes"), 1U) << notices.str();
  Send(Entry("B"));
  EXPECT_THAT(Drain(), ElementsAre("B"));
  EXPECT_THAT(MovedFiles(), ElementsAre());
}

// Run twice: with the journal's log held open for its turns, as on a
// network drive, and opened by name for each, as on a local disk.
class FaultyInboxTest : public InboxJournalTest, public testing::WithParamInterface<bool> {
 protected:
  FaultyInboxTest() {
    faulty.InitInterfaceFileAccess();
    faulty.SetNoticeStream(notices);
  }
  // A file system on which no lease can tell whether a writer holds a
  // file, as on a shared drive; counts the looks at moved files and the
  // turns taken on the journal's log.
  void Blind() {
    files.openElsewhere = [](const std::string&) -> std::optional<bool> { return std::nullopt; };
    files.onStat = [this](const std::string& path) { looks += path.ends_with(".TMP"); };
    files.onLockRecords = [this](const std::string& path) { turns += path.ends_with(".journal"); };
  }

  // The texts taken at ticks of 0.1 s over the next seconds.
  std::vector<std::string> Ticks(double seconds) {
    std::vector<std::string> texts;
    for (double at = 0; at < seconds; at += 0.1) {
      prefix.Time().AdvanceSeconds(0.1);
      const std::string text = Take(inbox);
      inbox.FinishMessages();
      if (!text.empty()) texts.push_back(text);
    }
    return texts;
  }

  int looks = 0;
  int turns = 0;
  PosixFileSystem real{prefix.Drives(), {.turnFilesHeldLocally = GetParam()}};
  test::FaultyFileSystem files{real};
  InterfaceFiles faulty{files, prefix.Log(), prefix.Time(), prefix.Env(), random, data, status};
  ConsoleMessaging inbox{data, faulty, status, prefix.Log(), prefix.Env()};
};

// Each reader holds the log open for its turns: two open files of one log
// still take turns and see each other's lines.
TEST_P(FaultyInboxTest, TwoReadersHoldingTheLogOpenShareTheJournal) {
  InterfaceFiles second(files, prefix.Log(), prefix.Time(), prefix.Env(), random, data, status);
  second.InitInterfaceFileAccess();
  ConsoleMessaging other(data, second, status, prefix.Log(), prefix.Env());
  ExpectTurnsShared(inbox, other);
}

// The log held open is the file at its name only while it keeps that name:
// one deleted is let go at the next turn, one moved away (or its folder
// replaced) once a second has passed since the last look at the name.
// Either way the journal's lines go on into the log at the name.
TEST_P(FaultyInboxTest, AHeldLogThatLosesItsNameIsFoundAgainAtTheName) {
  struct Case {
    const char* name;
    bool moved;
    double after;
  };
  for (const Case& c : {Case{"deleted", false, 0.0}, Case{"moved away", true, 1.1}}) {
    Send(Entry("A"));
    EXPECT_THAT(Drain(inbox), ElementsAre("A")) << c.name;
    std::filesystem::path log;
    for (const auto& entry : std::filesystem::directory_iterator(prefix.HostC("Temp"))) {
      if (entry.path().string().ends_with(".journal")) log = entry.path();
    }
    ASSERT_FALSE(log.empty()) << c.name;
    const std::string elsewhere = prefix.HostC("Temp/elsewhere");
    if (c.moved) std::filesystem::rename(log, elsewhere);
    if (!c.moved) std::filesystem::remove(log);
    prefix.Time().AdvanceSeconds(c.after);
    Send(Entry("B"));
    EXPECT_EQ(Take(inbox), "B") << c.name;  // in flight: its take is in the log
    EXPECT_THAT(prefix.ReadHost(log.string()), testing::HasSubstr("take ")) << c.name;
    EXPECT_EQ(c.moved ? prefix.ReadHost(elsewhere) : "", "") << c.name;
    inbox.FinishMessages();
    std::filesystem::remove(elsewhere);
  }
}

// While a reader works on the journal, its turn keeps every other open
// file of the log out, the held one as much as one opened by name.
TEST_P(FaultyInboxTest, TheTurnOnTheLogKeepsOtherReadersOut) {
  std::vector<int> tries;  // how each try to lock the log's first byte in a turn ended
  files.afterRead = [&](const std::string& path, std::string&) {
    if (!path.ends_with(".journal")) return;
    const std::string host = prefix.HostC("Temp/" + path.substr(path.rfind('\\') + 1));
    const Descriptor other(open(host.c_str(), O_RDWR | O_CLOEXEC));
    struct flock first {};
    first.l_type = F_WRLCK;
    first.l_whence = SEEK_SET;
    first.l_len = 1;
    tries.push_back(fcntl(other.get(), F_OFD_SETLK, &first) == 0 ? 0 : errno);
  };
  Send(Entry("A"));
  EXPECT_THAT(Drain(inbox), ElementsAre("A"));
  EXPECT_THAT(tries, testing::AllOf(testing::Not(testing::IsEmpty()), testing::Each(EAGAIN)));
}

// A log that cannot be read gives nothing out (what it says is done must
// not be taken for not done); once it can, every entry comes once.
TEST_P(FaultyInboxTest, ALogThatCannotBeReadGivesNothingOutUntilItCan) {
  Send(Entry("A") + Entry("B"));
  bool unreadable = true;
  files.failRead = [&](const std::string& path) {
    return unreadable && path.ends_with(".journal");
  };
  for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(Take(inbox), "");
  unreadable = false;
  prefix.Time().AdvanceSeconds(2);
  EXPECT_THAT(Drain(inbox), ElementsAre("A", "B"));
}

TEST_P(FaultyInboxTest, InboxThatCannotBeMovedIsLeftAndTriedAgainLater) {
  Send(Entry("A"));
  bool stuck = true;
  files.failRename = [&](const std::string& from, const std::string&) {
    return stuck && from.ends_with("WRITE.POF");
  };
  for (int poll = 0; poll < 5; ++poll) EXPECT_EQ(Take(inbox), "");
  EXPECT_EQ(NoticesContaining("Cannot move"), 1U) << notices.str();
  stuck = false;
  EXPECT_EQ(Take(inbox), "");  // backing off
  prefix.Time().AdvanceSeconds(2);
  EXPECT_THAT(Drain(inbox), ElementsAre("A"));
  EXPECT_EQ(NoticesContaining("served again"), 1U) << notices.str();
}

// Where no move is one step (a network file system), the inbox never lacks
// a file through a take: a peer's append that creates it when missing would
// otherwise meet the new file half made, which such a file system may
// refuse. The new file keeps the inbox's permissions.
TEST_P(FaultyInboxTest, WhereNoMoveIsOneStepTheInboxNeverLacksAFileThroughATake) {
  namespace fs = std::filesystem;
  files.noOneStepMoves = true;
  Send(Entry("A") + Entry("B"));
  fs::permissions(InboxHost(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> callsWithoutInbox;
  files.onCall = [&](const std::string& call) {
    if (!fs::exists(InboxHost())) callsWithoutInbox.push_back(call);
  };
  EXPECT_THAT(Drain(inbox), ElementsAre("A", "B"));
  Send(Entry("C"));
  EXPECT_THAT(Drain(inbox), ElementsAre("C"));
  EXPECT_THAT(callsWithoutInbox, ElementsAre());
  EXPECT_EQ(Read("YAV/WRITE.POF"), "");
  EXPECT_EQ(fs::status(InboxHost()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_THAT(MovedFiles(), ElementsAre());
}

// The same take with writers as the cluster's programs are: one that
// opened the inbox before the take writes an entry in two writes into the
// moved file, and a new sender appends to the new inbox meanwhile.
TEST_P(FaultyInboxTest, WhereNoMoveIsOneStepAWriterHoldingTheInboxAcrossATakeLosesNothing) {
  files.noOneStepMoves = true;
  PlainWriter early(InboxHost());
  early.Write(Entry("A"));
  EXPECT_EQ(Take(inbox), "");  // moved while held: its last entry waits
  early.Write(Header() + "\r\n");
  Send(Entry("C"));
  early.Write("B\r\n");
  early.Close();
  EXPECT_THAT(Drain(inbox), ElementsAre("A", "B", "C"));
  EXPECT_EQ(Read("YAV/WRITE.POF"), "");
  EXPECT_THAT(MovedFiles(), ElementsAre());
}

// A take cut short with the inbox's file under both names (every call that
// would give the inbox a file of its own failed, or the reader died between
// them): its entries come once from the moved file, the inbox gets its new
// file later, and what comes after arrives too.
TEST_P(FaultyInboxTest, ATakeCutShortWithTheInboxUnderTwoNamesGivesEachEntryOnce) {
  files.noOneStepMoves = true;
  for (const bool restart : {false, true}) {
    bool stuck = true;
    files.failRename = [&](const std::string& from, const std::string& to) {
      return stuck && from.empty() && to.ends_with("WRITE.POF");  // the new file's install
    };
    files.failRemove = [&](const std::string& path) {
      return stuck && (path.ends_with("WRITE.POF") || path.ends_with(".TMP"));
    };
    Send(Entry("A") + Entry("B"));
    EXPECT_EQ(Take(inbox), "A") << restart;
    inbox.FinishMessages();
    EXPECT_EQ(std::filesystem::hard_link_count(InboxHost()), 2U) << restart;
    stuck = false;
    InterfaceFiles second(files, prefix.Log(), prefix.Time(), prefix.Env(), random, data, status);
    second.InitInterfaceFileAccess();
    ConsoleMessaging restarted(data, second, status, prefix.Log(), prefix.Env());
    ConsoleMessaging& reader = restart ? restarted : inbox;
    EXPECT_THAT(Drain(reader), ElementsAre("B")) << restart;
    Send(Entry("C"));
    EXPECT_THAT(Drain(reader), ElementsAre("C")) << restart;
    EXPECT_EQ(std::filesystem::hard_link_count(InboxHost()), 1U) << restart;
    prefix.Time().AdvanceSeconds(1);  // files whose entries are all done are looked at again
    EXPECT_THAT(Drain(reader), ElementsAre()) << restart;
    EXPECT_THAT(MovedFiles(), ElementsAre()) << restart;
  }
}

TEST_P(FaultyInboxTest, EntryWhoseDoneMarkCannotBeWrittenIsNotActedOnAgain) {
  Send(Entry("A") + Entry("B") + Entry("C"));
  EXPECT_EQ(Take(inbox), "A");
  bool full = true;
  files.failWrite = [&](const std::string& path) { return full && path.ends_with(".journal"); };
  for (int poll = 0; poll < 5; ++poll) EXPECT_EQ(Take(inbox), "");
  EXPECT_EQ(NoticesContaining("Cannot record"), 1U) << notices.str();
  full = false;
  prefix.Time().AdvanceSeconds(2);
  EXPECT_THAT(Drain(inbox), ElementsAre("B", "C"));
}

// Where the file system cannot tell whether another computer's writer holds
// a moved file, the file is kept until it has been quiet a while: a late
// entry written into it is still taken (seen within 2 s), and while its
// entries are all done it is looked at ever more rarely (0.5 s, 1 s, then
// every 2 s), not at every tick, by one stat without the journal's turn.
TEST_P(FaultyInboxTest, MovedFileKeptForARemoteWriterIsWatchedSparinglyAndLosesNothing) {
  Blind();
  const JournalSettings settings;
  PlainWriter remote(InboxHost());
  remote.Write(Entry("A"));
  EXPECT_THAT(Ticks(settings.quietSeconds + 0.5), ElementsAre("A"));

  looks = 0;
  turns = 0;
  EXPECT_THAT(Ticks(5), ElementsAre());
  EXPECT_LE(looks, 5);  // not fifty times
  EXPECT_GE(looks, 2);
  EXPECT_EQ(turns, 0);

  remote.Write(Entry("B"));  // late, into the moved file
  EXPECT_THAT(Ticks(settings.quietSeconds + 2.5), ElementsAre("B"));
  remote.Close();
  EXPECT_THAT(Ticks(settings.graceSeconds - settings.quietSeconds - 3), ElementsAre());
  EXPECT_FALSE(MovedFiles().empty());  // not yet quiet long enough
  EXPECT_THAT(Ticks(3), ElementsAre());
  EXPECT_THAT(MovedFiles(), ElementsAre());
}

// Each take of the inbox looks at a few files only, however many moved
// files are kept for late writers: a new moved file's name is not found by
// trying the names of the kept ones first.
TEST_P(FaultyInboxTest, ATakeCostsTheSameHoweverManyMovedFilesAreKept) {
  Blind();
  std::vector<int> takeLooks;
  for (int n = 0; n < 12; ++n) {
    Send(Entry("E" + std::to_string(n)));
    looks = 0;
    Ticks(0.1);
    takeLooks.push_back(looks);
    Ticks(1.1);
  }
  EXPECT_GE(MovedFiles().size(), 6U);
  EXPECT_THAT(takeLooks, Each(Le(3))) << testing::PrintToString(takeLooks);
}

// A burst keeps more moved files than the journal holds open: the others
// are looked at by name, and every entry still comes once, in order.
TEST_P(FaultyInboxTest, MoreMovedFilesThanAreHeldOpenAreServedAllTheSame) {
  Blind();
  JournalSettings settings;
  settings.wholeQuietSeconds = 0;  // each entry given out at its take
  settings.graceSeconds = 1000;    // and its moved file kept
  int moves = 0;
  InboxJournal::Hooks hooks;
  hooks.newMoveName = [&](const std::string& stem, std::int64_t) {
    return "C:\\Temp\\" + stem + "." + std::to_string(++moves) + ".1.TMP";
  };
  hooks.notice = [](const std::string&) {};
  InboxJournal journal(files, prefix.Time(), "C:\\YAV\\WRITE.POF", "C:\\Temp", "PC1", hooks);
  std::vector<std::string> sent;
  std::vector<std::string> got;
  const auto tick = [&] {
    prefix.Time().AdvanceSeconds(0.1);
    const auto text = journal.Next(settings);
    if (text) got.push_back(*text);
    EXPECT_TRUE(journal.Finish());
  };
  const auto descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  tick();  // the log and the drive's folders held already
  const auto before = descriptors();
  for (int n = 0; n < 80; ++n) {
    sent.push_back("E" + std::to_string(n) + "\r\n");
    Send(Entry("E" + std::to_string(n)));
    tick();
  }
  EXPECT_EQ(MovedFiles().size(), 80U);
  EXPECT_LE(descriptors() - before, 66);  // the held ones, and no more
  settings.graceSeconds = 1;
  for (int n = 0; n < 30; ++n) tick();
  EXPECT_EQ(got, sent);
  EXPECT_THAT(MovedFiles(), ElementsAre());
}

// The same where the last entry looks whole and waits for its short quiet
// time: it is looked at after 0.5 s and when its time is up, without the
// turn, and an entry the remote writer adds meanwhile still comes before
// one posted to the inbox at the same moment.
TEST_P(FaultyInboxTest, LastEntryWaitingForQuietIsWatchedSparinglyAndKeepsItsOrder) {
  Blind();
  const JournalSettings settings;
  for (const double offset : {0.0, 0.1, 0.2, 0.3, 0.4}) {
    SCOPED_TRACE(offset);
    PlainWriter remote(InboxHost());
    remote.Write(Entry("A"));
    looks = 0;
    turns = 0;
    EXPECT_THAT(Ticks(0.2 + offset), ElementsAre());
    EXPECT_LE(looks, 3);  // the take's two and one more, not one per tick
    EXPECT_LE(turns, 1);  // the take's
    remote.Write(Entry("B"));
    Send(Entry("C"));
    EXPECT_THAT(Ticks(settings.wholeQuietSeconds + 1.5), ElementsAre("A", "B", "C"));
    remote.Close();
    Ticks(settings.graceSeconds + 1);
    EXPECT_THAT(MovedFiles(), ElementsAre());
  }
}

// A last entry that does not look whole yet (its header alone, or a line
// not ended) waits for the full quiet time where no lease can tell: its
// writer may be between two writes.
TEST_P(FaultyInboxTest, AnEntryNotWholeYetWaitsTheFullQuietTimeWhereNoLeaseCanTell) {
  Blind();
  const JournalSettings settings;
  for (const std::string& first : {Header() + "\r\n", Header() + "\r\nSET SOURCE"}) {
    PlainWriter remote(InboxHost());
    remote.Write(first);
    EXPECT_THAT(Ticks(settings.quietSeconds - 0.5), ElementsAre());
    remote.Write(first.ends_with("\n") ? "SET SOURCE = PC3\r\nA\r\n" : " = PC3\r\nA\r\n");
    EXPECT_THAT(Ticks(settings.wholeQuietSeconds + 1), ElementsAre("A"));
    remote.Close();
    Ticks(settings.graceSeconds + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, FaultyInboxTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "HeldOpen" : "OpenedByName";
                         });

}  // namespace
}  // namespace yav
