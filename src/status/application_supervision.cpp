// Whether other applications are installed and running, and starting them,
// all from what they registered in the STATUS databank.
#include <cmath>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "status/status_registry.h"

namespace yav {

namespace {

const char* Answer(bool value) {
  return value ? "True" : "False";
}

}  // namespace

bool StatusRegistry::IsApplicationInstalled(std::string_view app) {
  // Installed means a non-blank "<app> path" entry in STATUS; a path made only of spaces counts as
  // absent.
  const bool installed = !Trim(data_.Query(Status(), std::string(app) + " path")).empty();
  if (Logging()) {
    Log(texts::kDeterminedIf + std::string(app) + texts::kIsInstalledAs + Answer(installed) + "]");
  }
  return installed;
}

bool StatusRegistry::IsApplicationRunning(std::string_view app) {
  // Running only when "<app> running" reads YES after trimming, in any case; "No", a blank or any
  // other text counts as not running.
  const bool running = Upper(Trim(data_.Query(Status(), std::string(app) + " running"))) == "YES";
  if (Logging()) {
    Log(texts::kDeterminedIf + std::string(app) + texts::kIsRunningAs + Answer(running) + "]");
  }
  return running;
}

void StatusRegistry::RunApplication(std::string_view app, int windowStyle) {
  const std::string command = data_.Query(Status(), std::string(app) + " path");
  if (!command.empty()) launcher_.Start(command, windowStyle);
  if (Logging()) {
    Log(texts::kRunningApplication + std::string(app) + texts::kRunningPathIs + command +
        texts::kRunningInState + std::to_string(windowStyle) + "]");
  }
}

void StatusRegistry::EnsureApplicationRunning(std::string_view app, int windowStyle) {
  if (Logging()) Log(texts::kSupposedToEnsure + std::string(app) + texts::kIsRunningWaitingFor);
  if (!IsApplicationInstalled(app)) {
    if (Logging()) Log(texts::kAppNotInstalled);
    return;
  }
  if (!IsApplicationRunning(app)) {
    if (Logging()) Log(" App found not to be running");
    RunApplication(app, windowStyle);
    // A program counts as running only once its "running" entry reads YES, so this check can come
    // before it has written that; only then does the wait begin.
    if (!IsApplicationRunning(app)) {
      if (Logging()) Log(texts::kAppNotYetRunning);
      if (!WaitUntilRunning(app)) return;
    }
  }
  if (Logging()) Log(" App now running!");
}

bool StatusRegistry::WaitUntilRunning(std::string_view app) {
  const float start = SecondsSinceMidnight(clock_.Now());
  for (;;) {
    // The time is rounded to the nearest second, and the inner loop yields until the clock is at
    // least a second from that mark: a start at 10.4 s ends at 11.0 s, and a start at 10.6 s ends
    // at 12.0 s.
    const float second = std::nearbyint(SecondsSinceMidnight(clock_.Now()));
    std::string key = std::string(app) + " running";
    // Drops what the databank keeps cached under this key, so the check after the pause reads the
    // value anew.
    data_.ForgetCachedDatabank(key);
    // Each pass yields until the clock is a second away from where it began.
    float now = SecondsSinceMidnight(clock_.Now());
    while (std::fabs(now - second) < 1.0f) {
      ui_.Yield();
      if (ui_.Ending()) return false;  // shut down meanwhile: stop waiting
      now = SecondsSinceMidnight(clock_.Now());
    }
    if (IsApplicationRunning(app)) return true;
    // The time-out counts from the first reading, so the whole wait lasts about
    // kEnsureTimeoutSeconds, checked once per pass.
    if (ElapsedSeconds(start, now) > kEnsureTimeoutSeconds) {
      if (Logging()) Log(" App did not start in time; giving up");
      return false;
    }
  }
}

}  // namespace yav
