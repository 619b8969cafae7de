// The inbox's take alone, without the journal around it: side B moves the
// inbox aside (FileSystem::MoveAside) as fast as it can, while a lock-free
// peer on side A appends to it as fast as it can, opening it for each entry
// and creating it when missing. Where the inbox's name goes missing for a
// moment, the peer's open from the other computer can meet the new empty
// file half made and fail; over a minute of such takes on GlusterFS that
// happened a few times. Every entry must be found once in the moved files
// or the inbox, and no open may fail.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <sstream>

#include "common/lines.h"
#include "rounds.h"
#include "support/child_process.h"
#include "support/standalone_node.h"

namespace yav::hammer {

namespace {

constexpr const char* kTakenInbox = "S:\\Inbox\\TAKEN.POF";

// Counts the peer's entries "S9-<n>" in bytes, by number.
void CountEntries(const std::string& bytes, std::map<int, int>& found) {
  ForEachLine(bytes, [&](LineRef line) {
    if (line.text.starts_with("S9-")) ++found[std::atoi(std::string(line.text.substr(3)).c_str())];
    return true;
  });
}

}  // namespace

std::string MoveAsideRound(const Sides& sides, const Sizes& sizes, bool& clean) {
  test::StandaloneNode node(sides.prefixB);
  FileSystem& files = node.files;
  test::ChildProcess writer(
      {PLAIN_SENDER_PATH, sides.shared + "/Inbox/TAKEN.POF", "9", "100000000", "plain", "0"},
      sides.work + "/taken.out", sides.work + "/taken.err");
  std::map<int, int> found;
  std::deque<std::pair<std::string, std::chrono::steady_clock::time_point>> moved;
  // A moved file is read two seconds after its move, when any write of the
  // peer that opened it before the move has long landed.
  const auto settle = [&](bool all) {
    const auto now = std::chrono::steady_clock::now();
    while (!moved.empty() && (all || now - moved.front().second > std::chrono::seconds(2))) {
      CountEntries(files.ReadAll(moved.front().first).value_or(""), found);
      files.Remove(moved.front().first);
      moved.pop_front();
    }
  };
  int takes = 0;
  int failedTakes = 0;
  using Clock = std::chrono::steady_clock;
  // From the peer's first entry on, the inbox is never missing to a take.
  for (const auto start = Clock::now(); !files.Stat(kTakenInbox);) {
    if (Clock::now() - start > std::chrono::seconds(10)) break;
  }
  for (const auto end = Clock::now() + std::chrono::seconds(sizes.takeSeconds);
       Clock::now() < end;) {
    const std::string to = "S:\\Temp\\TAKEN." + std::to_string(takes++) + ".TMP";
    const bool movedAside = files.MoveAside(kTakenInbox, to);
    failedTakes += !movedAside;
    if (movedAside) moved.emplace_back(to, Clock::now());
    settle(false);
  }
  writer.Signal(SIGTERM);
  writer.Wait();
  settle(true);
  CountEntries(files.ReadAll(kTakenInbox).value_or(""), found);
  const Refusals refusals = ReadRefusals(sides.work + "/taken.err");
  const int last = found.empty() ? -1 : found.rbegin()->first;
  int lost = 0;
  int duplicated = 0;
  for (int n = 0; n <= last; ++n) {
    const auto entry = found.find(n);
    lost += entry == found.end() && !refusals.entries.count(n);
    duplicated += entry == found.end() ? 0 : entry->second - 1;
  }
  clean = lost == 0 && duplicated == 0 && refusals.entries.empty() && failedTakes == 0;
  std::ostringstream figures;
  figures << "takes=" << takes << " failed_takes=" << failedTakes << " sent=" << last + 1
          << " lost=" << lost << " duplicated=" << duplicated
          << " peer_appends_refused=" << refusals.entries.size() << refusals.Described();
  return figures.str();
}

}  // namespace yav::hammer
