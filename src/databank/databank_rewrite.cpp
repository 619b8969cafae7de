// A rewrite through the swap file: the new content is written beside the
// databank, forced onto the disk and put in its place in one step, so that
// readers and a power loss find either the old databank or the new one.
// Writers that do not wait for swap files may still add to the old file
// during the rewrite; what they add is carried over before it is let go.
#include "common/lines.h"
#include "common/text.h"
#include "databank/databank.h"
#include "sharing/late_writer_probe.h"
#include "sharing/late_writes.h"

namespace yav {

namespace {

bool HoldsLine(std::string_view content, std::string_view wanted) {
  bool found = false;
  ForEachLine(content, [&](LineRef line) {
    found = line.text == wanted;
    return !found;
  });
  return found;
}

}  // namespace

Databank::RewriteOutcome Databank::Rewrite(
    std::string_view rawDatabank, const std::function<std::string(const std::string&)>& transform) {
  const std::string databank = Trim(rawDatabank);
  const std::string path = ResolveDatabankPath(databank);
  if (path.empty()) {
    AllocateSwap(databank);  // waits for a leftover swap all the same
    return RewriteOutcome::kMissing;
  }
  LookAtReplacedFiles(false);
  const auto turn = TakeTurn(databank);
  return Replace(databank, path, transform);
}

Databank::RewriteOutcome Databank::Replace(
    const std::string& databank, const std::string& path,
    const std::function<std::string(const std::string&)>& transform) {
  SwapClaim claim = ClaimSwap(databank, path);
  if (claim.state == SwapClaim::kNoFile) return RewriteOutcome::kMissing;
  if (claim.state == SwapClaim::kFailed) return RewriteOutcome::kFailed;
  const std::string content = transform(claim.previous);
  // A writer that looked the databank up just before the new content takes
  // its name may open the old file later still: it keeps a name beside the
  // databank, where only those who may write the databank itself can write.
  std::string kept = NameReplacedFile(databank, path, claim);
  // A rewrite that cannot finish leaves the databank as it was.
  if (!InstallRewrite(path, content)) {
    if (!kept.empty()) files_.Remove(kept);
    files_.Remove(claim.swap);
    return RewriteOutcome::kFailed;
  }
  // The new name must survive a power loss as well as the content.
  files_.SyncDirectoryOf(path);
  std::string carried = CarryLateChanges(path, *claim.held, std::move(claim.previous), content);
  KeepReplacedFile(databank, path, claim.swap, std::move(kept), std::move(claim.held),
                   std::move(carried));
  return RewriteOutcome::kDone;
}

bool Databank::InstallRewrite(const std::string& path, const std::string& content) {
  const auto file = files_.CreateBeside(path);
  return file && file->Write(content) && file->Sync() && file->Install(path);
}

std::string Databank::CarryLateChanges(const std::string& path, HeldFile& old, std::string base,
                                       const std::string& installed) {
  // Writers that hold the old file are given time to finish. One that
  // looked the databank up just before it was replaced may open the old
  // file later still: the watch of the replaced file (KeepReplacedFile)
  // carries what it writes, so no second check waits for it here.
  AwaitLetGo(old, clock_, kRewriteLetGo);
  LateWrites late(
      std::move(base),
      [&](const std::string& carried, const std::string& now) -> std::optional<std::string> {
        MergeLate(path, carried, now, installed);
        return now;
      });
  late.CarryFrom(old.ReadAll());
  return late.Carried();
}

void Databank::MergeLate(const std::string& path, const std::string& base, const std::string& now,
                         const std::string& installed, bool skipPresent) {
  const std::vector<LineRef> before = SplitLines(base);
  const std::vector<LineRef> after = SplitLines(now);
  std::string appended;
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::string_view line = after[i].text;
    if (i < before.size() && line == before[i].text) continue;
    if (TrimView(line).empty()) continue;
    // A line changed in place (an inscription) is changed in place in the
    // new databank too, where the rewrite kept it; anything else is added.
    if (i < before.size() && line.size() == before[i].text.size()) {
      const std::string_view old = before[i].text;
      std::optional<std::size_t> at;
      ForEachLine(installed, [&](LineRef kept) {
        if (kept.text == old) at = kept.offset;
        return !at;
      });
      if (!at) {
        // Not kept: its key was this rewrite's own, whose new value stands.
        if (!IsEntryLine(old) || KeyOf(old) != KeyOf(line)) appended.append(line).append("\r\n");
        continue;
      }
      const auto file = files_.OpenBytes(path);
      const auto current =
          file ? file->ReadAt(static_cast<std::int64_t>(*at), old.size()) : std::nullopt;
      if (current && *current == old && file->WriteAt(static_cast<std::int64_t>(*at), line))
        continue;
      appended.append(line).append("\r\n");
      continue;
    }
    if (skipPresent && HoldsLine(installed, line)) continue;
    appended.append(line).append("\r\n");
  }
  if (!appended.empty()) AppendEntryLine(path, appended);
}

}  // namespace yav
