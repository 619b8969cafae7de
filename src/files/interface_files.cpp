#include "files/interface_files.h"

#include <cstdio>

#include "common/lines.h"
#include "common/text.h"
#include "platform/cluster_path.h"

namespace yav {

namespace {

constexpr int kCarryRounds = 100;

bool IsHeaderLine(std::string_view line) {
  return line.substr(0, 3) == "---";
}

std::string Hex(std::int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

void InterfaceFiles::InitInterfaceFileAccess() {
  tempDirectory_ = data_.AgreedTemporaryDirectory();
  if (!Logging()) return;
  Log("Innitialized interface file access with tempdir [" + tempDirectory_ + "]");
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
  Log("Wrote down (" + path + ", 1):\r\n " + std::string(kHeader) + DateText(now) + " " +
      TimeText(now) + entry.fraction + "| " + std::string(text));
}

void InterfaceFiles::WriteEntry(std::string_view rawPath, std::string_view text) {
  if (TrimView(text).empty() || TrimView(rawPath).empty()) return;
  const std::string path = ResolveFilePath(rawPath);
  const Entry entry = MakeEntry(text);
  // One write, so that entries of senders writing at the same time never
  // interleave; under a shared lock, so that a reader removing the top entry
  // waits for it (see DeleteTopEntry).
  files_.AppendShared(path, entry.bytes);
  LogWritten(path, entry, text);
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
  if (TrimView(rawPath).empty()) return "";
  const std::string path = ResolveFilePath(rawPath);
  const auto stat = files_.Stat(path);
  if (!stat || !stat->isFile || stat->size == 0) return "";
  const auto content = files_.ReadAll(path);
  if (!content) return "";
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
  if (!result.empty() && Logging()) Log("Read (" + path + ", 1): [" + result + "]");
  return result;
}

void InterfaceFiles::DeleteTopEntry(std::string_view rawPath) {
  random_.Seed(SecondsSinceMidnight(clock_.Now()));
  const std::string path = ResolveFilePath(rawPath);
  const auto stat = files_.Stat(path);
  if (!stat || !stat->isFile || stat->size == 0) return;
  const std::string swap = NewSwapFileName(path);
  if (!files_.Rename(path, swap)) return;
  // Writers that opened the file before it moved hold a shared lock while
  // they write; the exclusive lock waits for them, and later ones find the
  // file moved and write into the new one.
  const auto lock = files_.LockExclusive(swap);
  if (!CopyRemainder(path, swap)) {
    // Nothing may be lost: the moved file goes back, or stays where it is
    // when a sender has written a new file meanwhile.
    const auto made = files_.Stat(path);
    if (made && made->size == 0) files_.Remove(path);
    files_.Rename(swap, path);
    return;
  }
  files_.Remove(swap);
  if (Logging()) Log("Deleted top entry from " + path + ", 1, swap " + swap + ", 2");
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
  if (!files_.Append(path, remainder)) return false;
  // A sender that opened the file before it was moved may have written into
  // it after it was read: carry whatever arrived over before deleting it.
  std::size_t copied = content->size();
  for (int round = 0; round < kCarryRounds; ++round) {
    const auto again = files_.ReadAll(swap);
    if (!again || again->size() <= copied) return true;
    if (!files_.Append(path, std::string_view(*again).substr(copied))) return false;
    copied = again->size();
  }
  return true;
}

std::string InterfaceFiles::NewSwapFileName(std::string_view path) {
  const std::string stem = tempDirectory_ + "\\VAZ." + FileNameOf(path) + ".";
  for (std::int64_t n = 1;; ++n) {
    const std::int64_t drawn = RoundHalfEven(static_cast<double>(random_.Next()) * 4095.0);
    std::string candidate = stem + Hex(n) + "." + Hex(drawn) + ".TMP";
    if (!files_.Exists(candidate)) return candidate;
  }
}

}  // namespace yav
