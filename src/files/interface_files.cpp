#include "files/interface_files.h"

#include <cstdio>
#include <vector>

#include "common/fixed_texts.h"
#include "common/lines.h"
#include "common/text.h"
#include "platform/cluster_path.h"
#include "sharing/late_writes.h"
#include "sharing/temp_name.h"

namespace yav {

namespace {

constexpr int kPutBackRounds = 10;

bool IsHeaderLine(std::string_view line) {
  return line.substr(0, 3) == "---";
}

}  // namespace

void InterfaceFiles::InitInterfaceFileAccess() {
  tempDirectory_ = data_.AgreedTemporaryDirectory();
  if (!Logging()) return;
  Log(texts::kInterfaceAccessReady + tempDirectory_ + "]");
  Log("   ");
}

std::string InterfaceFiles::ResolveFilePath(std::string_view name) {
  if (memoSet_ && memoName_ == name) return memoPath_;
  memoName_ = std::string(name);
  memoPath_ = memoName_.find(':') == std::string::npos
                  ? environment_.ExecutableDirectory() + "\\" + memoName_
                  : memoName_;
  memoSet_ = true;
  return memoPath_;
}

InterfaceFiles::Entry InterfaceFiles::MakeEntry(std::string_view text) {
  const LocalTime now = clock_.Now();
  Entry entry;
  entry.fraction = ClockFraction(SecondsSinceMidnight(now));
  entry.bytes = std::string(kHeader) + DateText(now) + " " + TimeText(now) + entry.fraction +
                "\r\n" + std::string(text) + "\r\n";
  return entry;
}

void InterfaceFiles::LogWritten(const std::string& path, const Entry& entry,
                                std::string_view text) {
  if (!Logging()) return;
  const LocalTime now = clock_.Now();
  Log(texts::kWroteDown + path + ", 1):\r\n " + std::string(kHeader) + DateText(now) + " " +
      TimeText(now) + entry.fraction + "| " + std::string(text));
}

bool InterfaceFiles::WriteEntry(std::string_view rawPath, std::string_view text) {
  if (TrimView(rawPath).empty()) return false;
  if (TrimView(text).empty()) return true;
  const std::string path = ResolveFilePath(rawPath);
  const Entry entry = MakeEntry(text);
  // One write, so that entries of senders writing at the same time never
  // interleave; no lock, as other programs take none: a removal keeps the
  // moved file until no writer holds it (see DeleteTopEntry and TakeEntry).
  if (!files_.AppendEntry(path, entry.bytes)) return false;
  LogWritten(path, entry, text);
  return true;
}

bool InterfaceFiles::CreateEntryFile(std::string_view rawPath, std::string_view text) {
  if (TrimView(text).empty() || TrimView(rawPath).empty()) return false;
  const std::string path = ResolveFilePath(rawPath);
  const Entry entry = MakeEntry(text);
  if (!files_.CreateNew(path, entry.bytes)) return false;
  LogWritten(path, entry, text);
  return true;
}

std::string InterfaceFiles::ReadTopEntry(std::string_view rawPath) {
  return TopEntry(rawPath).value_or("");
}

std::optional<std::string> InterfaceFiles::TopEntry(std::string_view rawPath) {
  if (TrimView(rawPath).empty()) return "";
  const std::string path = ResolveFilePath(rawPath);
  const auto stat = files_.Stat(path);
  if (!stat) return files_.Absent(path) ? std::optional<std::string>("") : std::nullopt;
  if (!stat->isFile || stat->size == 0) return "";
  const auto content = files_.ReadAll(path);
  if (!content) return std::nullopt;
  std::string result;
  bool headerSeen = false;
  ForEachLine(*content, [&](LineRef line) {
    if (!IsHeaderLine(line.text)) {
      result.append(line.text).append("\r\n");
      return true;
    }
    if (headerSeen) return false;
    headerSeen = true;
    return true;
  });
  if (!result.empty() && Logging()) Log(texts::kReadEntry + path + ", 1): [" + result + "]");
  return result;
}

bool InterfaceFiles::DeleteTopEntry(std::string_view rawPath) {
  random_.Seed(SecondsSinceMidnight(clock_.Now()));
  const std::string path = ResolveFilePath(rawPath);
  const auto stat = files_.Stat(path);
  if (!stat) return files_.Absent(path);
  if (!stat->isFile || stat->size == 0) return true;
  const std::string swap = NewSwapFileName(path);
  // The inbox stays, empty, while the rest is copied back: a sender on
  // another computer never finds its name missing.
  if (!files_.MoveAside(path, swap)) return false;
  if (const auto left = files_.Stat(path); left && left->links > 1) {
    // The file kept both names: nothing is removed, and the swap name goes.
    if (!files_.Remove(swap)) Notice("Could not delete " + swap + ", a second name of " + path);
    return false;
  }
  if (!CopyRemainder(path, swap)) {
    PutBack(path, swap);
    return false;
  }
  // The moved file still holds the removed entry: left behind, it would be
  // taken up and given out again. Emptied, it gives nothing.
  if (!Discard(swap)) {
    Notice("Could not delete " + swap + "; the entries it holds may come again from " + path);
    return false;
  }
  if (Logging()) Log(texts::kDeletedTopEntry + path + ", 1, swap " + swap + ", 2");
  return true;
}

bool InterfaceFiles::Discard(const std::string& moved) {
  if (files_.Remove(moved) || files_.Absent(moved) || files_.Remove(moved)) return true;
  return files_.Overwrite(moved, "");
}

bool InterfaceFiles::CopyRemainder(const std::string& path, const std::string& swap) {
  const auto content = files_.ReadAll(swap);
  if (!content) return false;
  std::string remainder;
  int headers = 0;
  ForEachLine(*content, [&](LineRef line) {
    if (IsHeaderLine(line.text)) ++headers;
    if (headers >= 2) remainder.append(line.text).append(KeptLineEnd(*content, line));
    return true;
  });
  if (!files_.AppendEntry(path, remainder)) return false;
  return CarryLateBytes(path, swap, std::move(*content));
}

// A writer that opened the inbox before it moved writes into the moved file:
// whatever it appends there is appended to the inbox before the moved file
// is deleted.
bool InterfaceFiles::CarryLateBytes(const std::string& path, const std::string& from,
                                    std::string copied) {
  LateWrites late(
      std::move(copied),
      [&](const std::string& carried, const std::string& now) -> std::optional<std::string> {
        if (now.size() <= carried.size()) return carried;
        if (!files_.Append(path, std::string_view(now).substr(carried.size()))) return std::nullopt;
        return now;
      });
  return CarryWhileHeld(files_, clock_, from, late);
}

// Nothing may be lost when the rest could not be copied: the moved file goes
// back to the inbox's name; the new file there (left by the move, with what
// senders appended to it meanwhile) is moved aside first and its entries
// are appended after the old ones.
void InterfaceFiles::PutBack(const std::string& path, const std::string& swap) {
  std::vector<std::string> asides;
  bool back = false;
  for (int round = 0; round < kPutBackRounds && !back; ++round) {
    back = files_.Rename(swap, path);
    if (back) break;
    std::string aside = NewSwapFileName(path);
    if (!files_.Rename(path, aside)) break;
    asides.push_back(std::move(aside));
  }
  for (const std::string& aside : asides) {
    const auto content = files_.ReadAll(aside);
    if (!content || !files_.AppendEntry(path, *content)) continue;
    if (CarryLateBytes(path, aside, std::move(*content))) files_.Remove(aside);
  }
  if (!back) Notice("Could not put " + swap + " back at " + path + "; its entries wait there");
}

std::string InterfaceFiles::TakeEntry(std::string_view rawPath, const JournalSettings& settings) {
  if (TrimView(rawPath).empty()) return "";
  const std::string path = ResolveFilePath(rawPath);
  takeFailed_ = false;
  std::unique_ptr<InboxJournal>& journal = journals_[path];
  // The node's ID goes into the journal's names: nodes that share the
  // temporary directory may each have an inbox at this same path. Without
  // it for certain (STATUS unreadable), another journal would be used.
  const auto node = journal ? std::optional<std::string>("") : status_.LookUpLocalID();
  if (!node) {
    takeFailed_ = true;
    return "";
  }
  if (!journal) {
    InboxJournal::Hooks hooks;
    hooks.newMoveName = [this](const std::string& stem, std::int64_t from) {
      random_.Seed(SecondsSinceMidnight(clock_.Now()));
      return FreeSwapName(tempDirectory_ + "\\" + stem, from);
    };
    hooks.notice = [this](const std::string& text) { Notice(text); };
    journal = std::make_unique<InboxJournal>(files_, clock_, path, tempDirectory_, *node, hooks);
  }
  const auto text = journal->Next(settings);
  takeFailed_ = journal->Failed();
  if (!text) return "";
  if (!text->empty() && Logging()) Log(texts::kReadEntry + path + ", 1): [" + *text + "]");
  return *text;
}

bool InterfaceFiles::FinishEntries() {
  bool finished = true;
  for (auto& [path, journal] : journals_) finished = (!journal || journal->Finish()) && finished;
  return finished;
}

// Said regardless of the log switch: these are faults an administrator
// must hear of.
void InterfaceFiles::Notice(const std::string& text) {
  if (notices_) *notices_ << text << "\n" << std::flush;
  log_.WriteLog("VAZ_use.log", text);
}

std::string InterfaceFiles::NewSwapFileName(std::string_view path) {
  return FreeSwapName(tempDirectory_ + "\\VAZ." + FileNameOf(path), 1);
}

// The stem, a counter (from the given number on) and a random number in
// hexadecimal, and ".TMP": the first such name that is free.
std::string InterfaceFiles::FreeSwapName(const std::string& stem, std::int64_t from) {
  TempName name;
  name.kind = TempName::Kind::kMoved;
  name.stem = stem;
  for (std::int64_t n = from;; ++n) {
    name.number = n;
    name.drawn = RoundHalfEven(static_cast<double>(random_.Next()) * 4095.0);
    std::string candidate = TempNameText(name);
    if (!files_.Exists(candidate)) return candidate;
  }
}

}  // namespace yav
