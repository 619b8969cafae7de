// The STATUS databank: where it lies, its size guard, the registry of the
// applications of this computer, the local ID and the pulse; and the
// supervision of other applications through that registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "databank/databank.h"
#include "logs/activity_log.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/program_launcher.h"
#include "platform/ui_port.h"

namespace yav {

class StatusRegistry {
 public:
  StatusRegistry(Databank& data, ActivityLog& log, FileSystem& files, Clock& clock,
                 const Environment& environment, ProgramLauncher& launcher, UiPort& ui)
      : data_(data),
        log_(log),
        files_(files),
        clock_(clock),
        environment_(environment),
        launcher_(launcher),
        ui_(ui) {}

  void LocateStatusDatabank();
  void RegisterApplication(std::string_view app);
  void UnregisterApplication(std::string_view app);
  void SetApplicationInfo(std::string_view app, std::string_view name, std::string_view value);
  void RegisterApplicationWithInfo(std::string_view app, std::string_view id,
                                   std::string_view author);
  std::string GetApplicationInfo(std::string_view app, std::string_view name);
  std::string GetApplicationRunTime(std::string_view app);
  std::string GetApplicationRunDate(std::string_view app);
  std::string GetApplicationPath(std::string_view app);
  std::string GetLocalID();
  // The local ID, none when the root databank or STATUS cannot be read (an
  // I/O error, not an absent entry).
  std::optional<std::string> LookUpLocalID();
  std::int32_t GetPulse();

  bool IsApplicationInstalled(std::string_view app);
  bool IsApplicationRunning(std::string_view app);
  void RunApplication(std::string_view app, int windowStyle);
  // Starts app when it is installed and not running, and waits (yielding)
  // until it registers as running, for at most kEnsureTimeoutSeconds.
  void EnsureApplicationRunning(std::string_view app, int windowStyle);

  const std::string& StatusDatabankPath() const { return statusPath_; }
  // Tools that only inspect a node leave the size guard (and Rodero) alone.
  void DisableSizeGuard() { sizeGuard_ = false; }
  // The path a registering program records: its directory, "\", its file
  // name without extension, and ".EXE".
  std::string ExecutablePath() const;

  static constexpr std::int64_t kTooBig = 30721;
  static constexpr std::int64_t kSmallEnough = 51199;
  static constexpr int kRegisterAttempts = 5;
  static constexpr int kRegisterPauseMilliseconds = 200;
  static constexpr double kEnsureTimeoutSeconds = 60;
  static constexpr double kRepairTimeoutSeconds = 300;

 private:
  const std::string& Status();
  void Log(const std::string& text);
  bool Logging() const { return log_.StatusLogEnabled(); }
  void GuardSize();
  void WaitForRepair();
  // Waits, yielding, until app registers as running; false after the time-out.
  bool WaitUntilRunning(std::string_view app);
  std::int64_t StatusSize();
  bool WriteRegistration(std::string_view app);

  Databank& data_;
  ActivityLog& log_;
  FileSystem& files_;
  Clock& clock_;
  const Environment& environment_;
  ProgramLauncher& launcher_;
  UiPort& ui_;
  std::string statusPath_;
  bool sizeGuard_ = true;
};

}  // namespace yav
