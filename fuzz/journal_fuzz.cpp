// An inbox written in pieces by a writer that takes no lock, read through
// its journal: the first four bytes steer the writer and the reader (piece
// sizes, when the writer closes and opens again, when the reader looks,
// finishes or starts afresh, and at times a small size limit), the rest is
// what is written. Every message given out is a whole entry of what was
// written, in order, none twice and none lost but those over the limit;
// afterwards the inbox is empty and only the journal's log stays.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "files/inbox_journal.h"
#include "fuzz_node.h"
#include "support/fake_clock.h"
#include "whole_entries.h"

using namespace yav;

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::cerr << "broken: " << what << "\n";
  std::abort();
}

// Opens the inbox for appending and writes with plain write() calls, as
// the cluster's other programs do.
class AppendingWriter {
 public:
  explicit AppendingWriter(std::string host) : host_(std::move(host)) { Open(); }
  ~AppendingWriter() { Close(); }
  AppendingWriter(const AppendingWriter&) = delete;
  AppendingWriter& operator=(const AppendingWriter&) = delete;
  void Open() { fd_ = open(host_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Write(std::string_view bytes) {
    Require(write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
            "the writer could not write");
  }

 private:
  std::string host_;
  int fd_ = -1;
};

// A small generator of steering numbers, from the input's first bytes.
struct Steering {
  std::uint32_t state;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// Where a writer that closes may stop without cutting an entry in two: the
// bytes so far end a line and what follows begins a header.
bool AtEntryBoundary(std::string_view content, std::size_t at) {
  return at > 0 && content[at - 1] == '\n' && content.substr(at, 3) == "---";
}

// The bytes of an entry besides its text that the limit allows for: its
// header line.
constexpr std::int64_t kHeaderAllowance = 1024;

struct Reader {
  Reader(fuzz::FuzzNode& node, test::FakeClock& clock, std::int64_t limit)
      : node_(node), clock_(clock) {
    settings_.messageLimit = limit;
    Start();
  }

  void Start() {
    InboxJournal::Hooks hooks;
    hooks.newMoveName = [this](const std::string& stem, std::int64_t) {
      return "C:\\Temp\\" + stem + "." + std::to_string(++moves_) + ".TMP";
    };
    hooks.notice = [](const std::string&) {};
    journal_ =
        std::make_unique<InboxJournal>(node_.files, clock_, "C:\\box.POF", "C:\\Temp", "N1", hooks);
  }
  void Restart() {
    Require(journal_->Finish(), "the finish before a restart failed");
    Start();
  }
  bool Look(bool finish) {
    const auto text = journal_->Next(settings_);
    Require(!journal_->Failed(), "the journal failed on a sound file system");
    if (!text) return false;
    given.push_back(*text);
    if (finish) Require(journal_->Finish(), "a finish failed");
    return true;
  }

  std::vector<std::string> given;

 private:
  fuzz::FuzzNode& node_;
  test::FakeClock& clock_;
  JournalSettings settings_;
  std::unique_ptr<InboxJournal> journal_;
  int moves_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static fuzz::FuzzNode node;
  if (size < 4) return 0;
  Steering steer{static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                            static_cast<std::uint32_t>(bytes[3]) << 24) |
                 1U};
  const std::string content(reinterpret_cast<const char*>(bytes) + 4, size - 4);
  const std::string temp = node.root + "/drive_c/Temp";
  fuzz::EmptyDirectory(temp);
  std::filesystem::remove(node.root + "/drive_c/box.POF");

  // Now and then a small limit, so that long entries are refused.
  const std::int64_t limit =
      steer.Next() % 4 == 0 ? steer.Next() % 512 : JournalSettings{}.messageLimit;
  test::FakeClock clock;
  Reader reader(node, clock, limit);
  {
    AppendingWriter writer(node.root + "/drive_c/box.POF");
    for (std::size_t at = 0; at < content.size();) {
      const std::uint32_t choice = steer.Next();
      if (choice % 4 == 0 && AtEntryBoundary(content, at)) {
        writer.Close();
        writer.Open();
      }
      const std::size_t piece = std::min<std::size_t>(1 + (choice >> 2) % 64, content.size() - at);
      writer.Write(std::string_view(content).substr(at, piece));
      at += piece;
      // Far less than the quiet time: a writer holding the file is never
      // taken for done between two pieces.
      clock.AdvanceSeconds(0.01);
      for (std::uint32_t looks = (choice >> 8) % 3; looks > 0; --looks) {
        reader.Look((choice >> 10) % 2 == 0);
      }
      if ((choice >> 11) % 16 == 0) reader.Restart();
    }
  }
  // The writer is gone: what is whole comes now; the rest after the quiet
  // time, counted from when the reader first saw it; then every moved file
  // can go.
  for (int pass = 0; pass < 3; ++pass) {
    for (int round = 0; round < 100000 && reader.Look(true);) ++round;
    clock.AdvanceSeconds(30);
  }

  const std::vector<std::string> expected =
      fuzz::WholeEntries(content, static_cast<std::size_t>(limit + kHeaderAllowance));
  if (reader.given != expected) {
    fuzz::ShowMessages(reader.given, expected);
    for (const std::string& name : fuzz::NamesIn(temp)) std::cerr << "left: " << name << "\n";
  }
  Require(reader.given == expected,
          "the messages are not the whole entries written, each once, in order");
  Require(node.ReadC("box.POF").empty(), "the inbox was not left empty");
  const auto left = fuzz::NamesIn(temp);
  Require(left.size() <= 1, "moved files stayed behind");
  for (const std::string& name : left) {
    Require(name.ends_with(".journal"), "something else than the log stayed behind");
  }
  return 0;
}
