/*
 * Builds dated log lines and appends them with CR LF to files beside the executable or at a given
 * path. StartLog clears or rotates a module's file and turns its switch on. The append methods
 * ignore the switches, so callers check Enabled first.
 */
#include "logs/activity_log.h"

namespace yav {

std::string_view LogFileName(LogModule module) {
  switch (module) {
    case LogModule::kDatabank:
      return "Database_IO.log";
    case LogModule::kInterfaceFile:
      return "VAZ_use.log";
    case LogModule::kStatus:
      return "STATUS.log";
    case LogModule::kConsole:
      return "Console_use.log";
    case LogModule::kTavo:
      return "TAVO_use.log";
  }
  return "";
}

std::string ActivityLog::LogLine(std::string_view text) {
  const LocalTime now = clock_.Now();
  std::string line = DateText(now) + " " + TimeText(now);
  line += ClockFraction(SecondsSinceMidnight(now));
  line += "| ";
  line += text;
  return line;
}

void ActivityLog::WriteLog(std::string_view logName, std::string_view text) {
  std::string path(logName);
  // Without a ':' the name is placed beside the executable, and without any '.' in the path it
  // gets ".log": "trace" becomes "<executable dir>\trace.log".
  if (path.find(':') == std::string::npos) path = environment_.ExecutableDirectory() + "\\" + path;
  if (path.find('.') == std::string::npos) path += ".log";
  AppendLine(path, LogLine(text));
}

void ActivityLog::AppendLine(const std::string& path, std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  files_.Append(path, bytes);
}

void ActivityLog::LogDatabaseIO(std::string_view text) {
  AppendLine(LogPath(LogModule::kDatabank), LogLine(text));
}

std::string ActivityLog::LogPath(LogModule module) const {
  return environment_.ExecutableDirectory() + "\\" + std::string(LogFileName(module));
}

void ActivityLog::StartLog(LogModule module, bool keepPrevious) {
  const std::string path = LogPath(module);
  const std::string previous = path + ".x";
  if (keepPrevious) {
    // Removing the old ".x" copy first keeps the rename from meeting an existing target:
    // "STATUS.log" becomes "STATUS.log.x".
    if (files_.IsFile(previous)) files_.Remove(previous);
    if (files_.IsFile(path)) files_.Rename(path, previous);
  } else if (files_.IsFile(path)) {
    files_.Remove(path);
  }
  enabled_[static_cast<std::size_t>(module)] = true;
}

}  // namespace yav
