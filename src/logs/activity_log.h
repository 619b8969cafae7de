// The five activity logs: dated lines appended next to the executable, each
// log behind its module's switch, which only its start operation turns on.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace yav {

enum class LogModule { kDatabank, kInterfaceFile, kStatus, kConsole, kTavo };

// The file name of a module's log ("Database_IO.log", "VAZ_use.log", ...).
std::string_view LogFileName(LogModule module);

class ActivityLog {
 public:
  ActivityLog(FileSystem& files, Clock& clock, const Environment& environment)
      : files_(files), clock_(clock), environment_(environment) {}

  // One dated line: date, time, clock fraction, "| " and the text.
  std::string LogLine(std::string_view text);
  // Appends a dated line to a log named by a bare name or a full path.
  void WriteLog(std::string_view logName, std::string_view text);
  // Appends line and CR LF to the file, creating it when missing.
  void AppendLine(const std::string& path, std::string_view line);
  // Appends a dated line to "Database_IO.log" next to the executable.
  void LogDatabaseIO(std::string_view text);
  // The path of a module's log next to the executable.
  std::string LogPath(LogModule module) const;

  void StartDatabankLog(bool keepPrevious) { StartLog(LogModule::kDatabank, keepPrevious); }
  void StartInterfaceFileLog(bool keepPrevious) {
    StartLog(LogModule::kInterfaceFile, keepPrevious);
  }
  void StartStatusLog(bool keepPrevious) { StartLog(LogModule::kStatus, keepPrevious); }
  void StartConsoleLog(bool keepPrevious) { StartLog(LogModule::kConsole, keepPrevious); }
  void StartTavoLog(bool keepPrevious) { StartLog(LogModule::kTavo, keepPrevious); }

  bool Enabled(LogModule module) const { return enabled_[static_cast<std::size_t>(module)]; }
  bool DatabankLogEnabled() const { return Enabled(LogModule::kDatabank); }
  bool InterfaceFileLogEnabled() const { return Enabled(LogModule::kInterfaceFile); }
  bool StatusLogEnabled() const { return Enabled(LogModule::kStatus); }
  bool ConsoleLogEnabled() const { return Enabled(LogModule::kConsole); }
  bool TavoLogEnabled() const { return Enabled(LogModule::kTavo); }

 private:
  void StartLog(LogModule module, bool keepPrevious);

  FileSystem& files_;
  Clock& clock_;
  const Environment& environment_;
  std::array<bool, 5> enabled_{};
};

}  // namespace yav
