// The scripted windows of the agent for host tests: it remembers what the
// logic showed, answers questions as told, and lets time pass on yields.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/host_ui.h"
#include "support/fake_clock.h"

namespace yav::test {

// Host window fake that records each text it is given in a public field for the test to inspect,
// answers from fields the test presets, and moves the shared fake clock on each yield.
class FakeHostUi : public HostUi {
 public:
  // Keeps only a reference, so the clock must outlive this object.
  explicit FakeHostUi(FakeClock& clock) : clock_(clock) {}

  void ShowWarning(const std::string& title, const std::string& text) override {
    // Title and text are joined with a bar, so a test expects "Title|Text".
    warnings.push_back(title + "|" + text);
  }
  bool AskYesNo(const std::string& title, const std::string& text) override {
    questions.push_back(title + "|" + text);
    return answerYes;
  }
  void Yield() override {
    ++yields;
    // The clock moves before onYield runs, so a scheduled action already sees the later time.
    clock_.Advance(10000000);  // 10 ms
    if (onYield) onYield();
  }
  void SetCaption(const std::string& caption) override {
    // Only changes are recorded: setting "A", "A", "B" leaves captions as ["A", "B"], and the
    // initial caption_ never appears there.
    if (captions.empty() || captions.back() != caption) captions.push_back(caption);
    caption_ = caption;
  }
  std::string Caption() override { return caption_; }
  void ShowWindow() override { shown = true; }
  void Repaint() override {}
  // operator[] inserts 0 for a check never set, so an unset check reads as 0.
  int CheckState(Check check) override { return checks[check]; }
  void SetCheckState(Check check, int state) override { checks[check] = state; }
  std::string DriveText() override { return drive; }
  void SetDriveText(const std::string& text) override { drive = text; }
  void SetUploadEnabled(bool enabled) override { uploadEnabled = enabled; }
  void SetUploadTip(const std::string& tip) override { uploadTip = tip; }
  void ShowNodeName(const std::string& id) override { nodeName = id; }
  void SetTimerInterval(int milliseconds) override { interval = milliseconds; }
  void EnableTimer() override { timerOn = true; }
  void ShowQuerier(const IncomingOffer& offer) override {
    querierShown = true;
    offered = offer.name;
    sender = offer.sender;
    offeredSize = offer.size;
    // The hook runs after the offer's fields are copied, so it can read offered, sender and
    // offeredSize.
    if (onQuerier) onQuerier();
  }
  bool Interactive() const override { return interactive; }
  ExistingChoice AskExisting(const std::string& path) override {
    asked.push_back("existing " + path);
    return existingChoice;
  }
  bool AskMakeFolder(const std::string& folder) override {
    asked.push_back("make " + folder);
    return makeFolder;
  }
  void Tell(const std::string& text) override { told.push_back(text); }
  void MediaRemoved(const std::string& drive) override { removedMedia.push_back(drive); }
  std::string QuerierDestination() override { return destination; }
  // Clears only the flag; the last offer's fields stay for inspection.
  void HideQuerier() override { querierShown = false; }
  void ShowUploadDialog(const std::vector<std::string>& nodeNames) override {
    uploadDialogShown = true;
    nodes = nodeNames;
  }
  void CloseUploadDialog() override { uploadDialogShown = false; }
  void EndProcess() override { ended = true; }
  // Reads ended, which EndProcess sets and a test may also preset.
  bool Ending() const override { return ended; }
  void Notice(const std::string& text) override { notices.push_back(text); }

  std::vector<std::string> warnings, questions, captions, nodes, notices, told, asked, removedMedia;
  std::map<Check, int> checks;
  std::string drive = "c:";
  std::string offered;
  std::string destination = "C:\\";
  std::string sender, uploadTip, nodeName;
  // -1 until a querier has been shown.
  std::int64_t offeredSize = -1;
  bool interactive = false, makeFolder = false;
  ExistingChoice existingChoice = ExistingChoice::kKeepBoth;
  bool answerYes = false, shown = false, uploadEnabled = true, timerOn = false;
  bool querierShown = false, uploadDialogShown = false, ended = false;
  int interval = 0;
  int yields = 0;
  std::function<void()> onYield;
  std::function<void()> onQuerier;

 private:
  FakeClock& clock_;
  // What Caption returns until SetCaption is first called.
  std::string caption_ = "YAV Service Pack";
};

}  // namespace yav::test
