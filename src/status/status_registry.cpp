/*
 * Finds the STATUS databank on first use and keeps its path, guarding its size at that moment. It
 * then reads and writes each application's entries ("<app> running", "<app> path", the last login
 * date and time, "<app> <name>") through the shared Databank, logging each step to STATUS.log when
 * the status log is on. Every accessor goes through Status(), so the first of them runs the
 * lookup. When the guard is on and Rodero is installed, that lookup may wait for Rodero's repair.
 * Defaults are stored only while the entry still holds what was read.
 */
#include "status/status_registry.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/fixed_texts.h"
#include "common/text.h"

namespace yav {

namespace {

constexpr const char* kLogName = "STATUS.log";

// A number as the cluster's logs show it: a leading space when it is not
// negative, at most fifteen significant digits, no trailing zeros.
std::string LoggedNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  // For 1000 this gives " 1000", and for -2.5 it gives "-2.5".
  return (value >= 0 ? " " : "") + std::string(text);
}

}  // namespace

void StatusRegistry::Log(const std::string& text) {
  log_.WriteLog(kLogName, text);
}

const std::string& StatusRegistry::Status() {
  // The path is empty only until it is located, and locating never leaves it empty, so the lookup
  // runs once.
  if (statusPath_.empty()) LocateStatusDatabank();
  return statusPath_;
}

void StatusRegistry::LocateStatusDatabank() {
  statusPath_ = data_.Query(kRootDatabank, "STATUS");
  if (statusPath_.empty()) {
    const std::string fallback = data_.DatabankTempDirectory() + "\\STATUS";
    // Claims the entry only while it is still empty. If another writer set it in between, that
    // path is taken instead, and if that also reads empty the fallback stands.
    statusPath_ = data_.SetUnlessChanged(kRootDatabank, "STATUS", "", fallback)
                      ? fallback
                      : data_.Query(kRootDatabank, "STATUS");
    if (statusPath_.empty()) statusPath_ = fallback;
  }
  if (Logging()) Log(texts::kLocatedStatus + statusPath_ + "]");
  // This runs inside the first Status() call; by then statusPath_ is set, so the Status() inside
  // IsApplicationInstalled does not locate again.
  if (sizeGuard_ && IsApplicationInstalled("Rodero")) GuardSize();
  if (Logging()) Log("");
}

std::int64_t StatusRegistry::StatusSize() {
  const auto stat = files_.Stat(data_.ResolveDatabankPath(statusPath_));
  // A STATUS file that cannot be stat'ed counts as size 0, which passes the guard.
  return stat ? stat->size : 0;
}

void StatusRegistry::GuardSize() {
  const std::int64_t size = StatusSize();
  if (Logging()) Log("Databank size [" + std::to_string(size) + "]");
  // Sizes up to 30720 bytes pass; 30721 and over bring up the warning.
  if (size < kTooBig) return;
  ui_.ShowWarning("YAV STATUS subsystem",
                  "The STATUS databank size has been determined to be too big (over 30k), which "
                  "would otherwise cause this application to stop responding. \r\n\r\nThis "
                  "application will now wait until the error is repaired and then resume "
                  "loading.\r\n\r\nPress OK to begin.");
  if (Logging()) Log("Problem. Starting Rodero program.");
  EnsureApplicationRunning("Rodero", kWindowMinimisedNoFocus);
  // If the program is shutting down by now, the repair wait is skipped.
  if (ui_.Ending()) return;
  WaitForRepair();
  if (Logging()) Log("Rodero program finnished.");
}

void StatusRegistry::WaitForRepair() {
  // Checks about once a second, sleeping between polls; after the time-out
  // start-up goes on with the databank as it is.
  const float start = SecondsSinceMidnight(clock_.Now());
  std::optional<float> second;
  for (;;) {
    const float now = SecondsSinceMidnight(clock_.Now());
    if (ElapsedSeconds(start, now) > kRepairTimeoutSeconds) {
      if (Logging()) Log("Rodero did not repair the databank in time; going on.");
      return;
    }
    // Polls on the first pass and then whenever the clock has moved a second from the last rounded
    // mark, sleeping 1 ms in between. The wait ends when STATUS is at most 51199 bytes and Rodero
    // no longer registers as running.
    if (!second || std::fabs(now - *second) >= 1.0f) {
      second = std::nearbyint(now);
      if (Logging()) Log("Waiting...");
      if (StatusSize() <= kSmallEnough && !IsApplicationRunning("Rodero")) return;
    }
    clock_.SleepMilliseconds(1);
  }
}

std::string StatusRegistry::ExecutablePath() const {
  std::string name = environment_.ExecutableName();
  const std::size_t dot = name.find_last_of('.');
  // Only an extension is cut: "YAV.exe" becomes "YAV". A name whose only dot is its first
  // character, such as ".exe", is kept whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return environment_.ExecutableDirectory() + "\\" + name + ".EXE";
}

bool StatusRegistry::WriteRegistration(std::string_view app) {
  const std::string& status = Status();
  const std::string name(app);
  // "running" is written first and read back last, so the read-back shows whether the writes
  // reached the databank.
  data_.Set(status, name + " running", "Yes");
  const LocalTime now = clock_.Now();
  data_.Set(status, name + " last login date", DateText(now));
  data_.Set(status, name + " last login time", TimeText(now));
  const std::string path = ExecutablePath();
  data_.Set(status, name + " path", path);
  if (Logging()) Log("Registered application [" + name + "] at [" + path + "]");
  const std::string readBack = data_.Query(status, name + " running");
  if (Upper(Trim(readBack)) == "YES") return true;
  if (Logging()) Log(texts::kRegistrationFailed + readBack + texts::kRegistrationRetrying);
  return false;
}

void StatusRegistry::RegisterApplication(std::string_view app) {
  for (int attempt = 1; attempt <= kRegisterAttempts; ++attempt) {
    if (WriteRegistration(app)) return;
    // There is no pause after the last of the five tries: at most four pauses of 200 ms, 800 ms in
    // all.
    if (attempt < kRegisterAttempts) clock_.SleepMilliseconds(kRegisterPauseMilliseconds);
  }
  if (Logging()) Log("Registration of [" + std::string(app) + "] given up.");
}

void StatusRegistry::UnregisterApplication(std::string_view app) {
  data_.Set(Status(), std::string(app) + " running", "No");
  if (Logging()) Log(texts::kUnregistered + std::string(app) + "]");
}

void StatusRegistry::SetApplicationInfo(std::string_view app, std::string_view name,
                                        std::string_view value) {
  data_.Set(Status(), std::string(app) + " " + std::string(name), value);
  if (!Logging()) return;
  Log(texts::kRegisteredInformation + std::string(name) + ") for [" + std::string(app) + "]: [" +
      std::string(value) + "]");
}

void StatusRegistry::RegisterApplicationWithInfo(std::string_view app, std::string_view id,
                                                 std::string_view author) {
  RegisterApplication(app);
  SetApplicationInfo(app, "ID", id);
  SetApplicationInfo(app, "Author", author);
}

std::string StatusRegistry::GetApplicationInfo(std::string_view app, std::string_view name) {
  const std::string value = data_.Query(Status(), std::string(app) + " " + std::string(name));
  if (Logging()) {
    Log(texts::kRetrievedInformation + std::string(name) + ") for [" + std::string(app) + "]: [" +
        value + "]");
  }
  return value;
}

std::string StatusRegistry::GetApplicationRunTime(std::string_view app) {
  const std::string value = data_.Query(Status(), std::string(app) + " last login time");
  if (Logging())
    Log(texts::kApplication + std::string(app) + texts::kRunTimeDetermined + value + "]");
  return value;
}

std::string StatusRegistry::GetApplicationRunDate(std::string_view app) {
  const std::string value = data_.Query(Status(), std::string(app) + " last login date");
  if (Logging())
    Log(texts::kApplication + std::string(app) + texts::kRunDateDetermined + value + "]");
  return value;
}

std::string StatusRegistry::GetApplicationPath(std::string_view app) {
  const std::string value = data_.Query(Status(), std::string(app) + " path");
  if (Logging())
    Log(texts::kApplication + std::string(app) + texts::kRunPathDetermined + value + "]");
  return value;
}

std::string StatusRegistry::GetLocalID() {
  const std::string id = data_.Query(Status(), "Local ID");
  if (Logging()) Log(texts::kRetrievedLocalId + id + "]");
  return id;
}

std::optional<std::string> StatusRegistry::LookUpLocalID() {
  // The root entry is checked first, so a read failure there yields none before Status() can fall
  // back to a temporary path.
  if (!data_.Lookup(kRootDatabank, "STATUS")) return std::nullopt;
  return data_.Lookup(Status(), "Local ID");
}

std::int32_t StatusRegistry::GetPulse() {
  const std::string& status = Status();
  const std::string seen = data_.Query(status, "Pulse");
  double pulse = LenientReal(seen);
  // The default goes in only while the databank still holds what was read:
  // a read that missed the cluster's value must not overwrite it.
  if (pulse == 0) {
    pulse = data_.SetUnlessChanged(status, "Pulse", seen, "1000")
                ? 1000
                : LenientReal(data_.Query(status, "Pulse"));
    // Both the stored value and the re-read can come out as zero, for example after another writer
    // stored 0 or text; the pulse is then 1000 without being stored.
    if (pulse == 0) pulse = 1000;
  }
  if (Logging()) Log("Retrieved YAV Pulse as [" + LoggedNumber(pulse) + "]");
  const std::int64_t rounded = RoundHalfEven(pulse);
  // A pulse outside the 32-bit range, such as 3e9, gives 0 instead of a wrapped value.
  if (rounded > std::numeric_limits<std::int32_t>::max() ||
      rounded < std::numeric_limits<std::int32_t>::min()) {
    return 0;
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace yav
