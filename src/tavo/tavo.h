// The TAVO interface: requests to named processes on cluster computers,
// written as numbered request files into the relay's directory, and the
// file-transfer requests built on them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "databank/databank.h"
#include "files/interface_files.h"
#include "logs/activity_log.h"
#include "messaging/console_messaging.h"
#include "platform/file_system.h"
#include "status/status_registry.h"

namespace yav {

struct URLParts {
  std::string Protocol;
  std::string Computer;
  std::string Path;
  bool operator==(const URLParts&) const = default;
};

class Tavo {
 public:
  Tavo(Databank& data, InterfaceFiles& interfaces, ConsoleMessaging& messaging,
       StatusRegistry& status, ActivityLog& log, FileSystem& files)
      : data_(data),
        interfaces_(interfaces),
        messaging_(messaging),
        status_(status),
        log_(log),
        files_(files) {}

  void LocateInterfaceDirectory();
  std::string ReceiveText(std::string_view appName);
  // Splits "yav://computer/path" into its parts.
  URLParts AnalyzeURL(std::string_view url);

  void SendToProcess(std::string_view processName, std::string& toProcess, int toProcessType,
                     std::string_view targetComputer, std::string_view text);
  void SendText(std::string_view processName, std::string& toProcess, int toProcessType,
                std::string_view targetComputer, std::string_view text);
  void DisplayText(std::string_view computer, std::string_view text);

  void RequestDirectory(std::string_view processName, std::string& computer, std::string& path,
                        int addressType);
  void UploadFile(std::string_view processName, std::string& computer, std::string_view fromPath,
                  std::string& toPath, int addressType);
  void DownloadFile(std::string_view processName, std::string& computer, std::string& fromPath,
                    int addressType, std::string_view toPath);
  void DeleteRemoteFile(std::string_view processName, std::string& computer, std::string& path,
                        int addressType);
  void Disconnect(std::string_view name);

  const std::string& InterfaceDirectory() const { return directory_; }
  const std::string& LastReceiveSource() const { return lastReceiveSource_; }

 private:
  void EnsureDirectory();
  // Writes one entry as a new numbered request file; nothing while no
  // directory is registered.
  void WriteRequestFile(std::string_view body);
  std::string TargetLine(std::string_view targetComputer);
  void MakeProcessLine(std::string& toProcess, int toProcessType);
  std::string SourceLine(std::string_view processName);
  // The steps every file request begins with: the directory, the first log
  // line, the address, and the lines naming the process and the computer.
  void BeginFileRequest(const char* firstLine, std::string_view processName, std::string& computer,
                        std::string& addressPath, int addressType);
  void SendFileRequest(std::string_view processName, std::string_view target,
                       const std::string& text);
  // A transfer on this computer is a copy; any other is a request.
  void CopyOrRequest(std::string_view processName, const std::string& computer,
                     const std::string& from, const std::string& to, std::string_view target,
                     const std::string& text, const char* verb);
  // The address steps shared by the four file requests.
  void ResolveAddress(std::string& computer, std::string& addressPath, int addressType);
  bool IsLocal(std::string_view computer);
  // True (and logged) when a name holds a control character.
  bool RefusedNames(std::initializer_list<std::string_view> names);
  bool Logging() const { return log_.TavoLogEnabled(); }
  void Log(const std::string& text) { log_.WriteLog("TAVO_use.log", text); }

  Databank& data_;
  InterfaceFiles& interfaces_;
  ConsoleMessaging& messaging_;
  StatusRegistry& status_;
  ActivityLog& log_;
  FileSystem& files_;
  std::string directory_;
  std::string lastReceiveSource_;
};

}  // namespace yav
