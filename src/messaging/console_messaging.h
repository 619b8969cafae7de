// The agent's link to the cluster console: messages taken from the agent's
// inboxes, and messages appended to the console's input interface, for the
// console itself ("DO ") or for another computer ("SENDTO [").
#pragma once

#include <string>
#include <string_view>

#include "databank/databank.h"
#include "files/interface_files.h"
#include "logs/activity_log.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "status/status_registry.h"

namespace yav {

class ConsoleMessaging {
 public:
  ConsoleMessaging(Databank& data, InterfaceFiles& interfaces, StatusRegistry& status,
                   ActivityLog& log, const Environment& environment)
      : data_(data),
        interfaces_(interfaces),
        status_(status),
        log_(log),
        environment_(environment) {}

  // The next message of appName's inbox of the given kind (0 "interface",
  // 1 "outbox", else none); "" when there is none.
  std::string Receive(std::string_view appName, int appType);
  // Whether the last Receive gave "" because the root databank, the inbox
  // or its journal could not be read or written, not because none waits.
  bool ReceiveFailed() const { return receiveFailed_; }
  // Marks every message given out by Receive as done: call once it has
  // been acted on. False when that could not be recorded: they come again.
  bool FinishMessages() { return interfaces_.FinishEntries(); }
  // False when the entry could not be appended whole.
  bool Send(std::string& source, std::string_view toComputer, std::string_view text);
  void Reply(std::string_view text);
  void SendToApplication(std::string& computer, std::string_view appName, std::string_view text);
  void SendControlCommand(std::string_view appName, std::string& sourceComputer, int command,
                          std::string_view parameter);

  std::string& LastSource() { return lastSource_; }

  // The root-databank key of an inbox, and its default path.
  static std::string InboxKey(std::string_view appName, int appType);
  std::string DefaultInboxPath(std::string_view appName, int appType) const;

 private:
  bool Logging() const { return log_.ConsoleLogEnabled(); }
  // Read once from the root databank: "Message size limit" in bytes.
  const JournalSettings& Settings();
  void Log(const std::string& text) { log_.WriteLog("Console_use.log", text); }

  Databank& data_;
  InterfaceFiles& interfaces_;
  StatusRegistry& status_;
  ActivityLog& log_;
  const Environment& environment_;
  std::string lastSource_;
  JournalSettings settings_;
  bool settingsRead_ = false;
  bool receiveFailed_ = false;
};

// The console's text for a numbered control command; "" for an unknown one.
std::string ControlCommandText(int command, std::string_view appName, std::string_view parameter);

}  // namespace yav
