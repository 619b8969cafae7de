// The agent's main window logic: start-up and shut-down, the settings, the
// service tick with its four services, and the logic of the two transfer
// dialogs. It talks to its windows only through HostUi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "databank/databank.h"
#include "files/interface_files.h"
#include "host/host_ui.h"
#include "messaging/console_messaging.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/program_launcher.h"
#include "status/status_registry.h"
#include "tavo/tavo.h"

namespace yav {

constexpr const char* kVersionText = "YAV Service Pack v119d";

struct HostModules {
  FileSystem& files;
  const Environment& environment;
  ProgramLauncher& launcher;
  Databank& data;
  StatusRegistry& status;
  InterfaceFiles& interfaces;
  ConsoleMessaging& messaging;
  Tavo& tavo;
  Clock& clock;
};

class ServicePack {
 public:
  ServicePack(const HostModules& modules, HostUi& ui) : m_(modules), ui_(ui) {}

  void Load();
  void Unload();
  // One run of the service loop; never re-entered, nothing after an unload.
  void Tick();

  // Handlers of what the user does.
  void OnCheckChanged(Check check);
  void OnDriveChanged();
  void OnUploadButton();
  void OnUploadChosen(const std::string& file, const std::string& node);
  void OnQuerierOk();
  void OnQuerierClosed();

  void xUpdateOPEN();
  static std::string xExtractEXEName(std::string_view path);
  void xGo(const std::string& fileName);

  bool Ended() const { return ended_; }
  const std::string& SettingsDatabank() const { return settingsDatabank_; }
  const std::string& OPENDatabanks() const { return openDatabanks_; }
  const std::string& CDSupportDatabank() const { return cdSupportDatabank_; }
  const std::string& PendingUploadFile() const { return pendingUploadFile_; }
  const std::string& PendingUploadNode() const { return pendingUploadNode_; }
  // The cluster nodes named by the files of the nodes directory.
  std::vector<std::string> ClusterNodes();

  // A pending offer takes its destination within this time, or never.
  static constexpr std::int64_t kOfferSeconds = 600;
  // What WRITE writes at most when the settings name no other limit.
  static constexpr std::size_t kDefaultWriteLimit = 16 * 1024 * 1024;

  static constexpr const char* kAuthor =
      "YAV Service Pack for Linux, by the YAV Service Pack developers";

 private:
  // Sets a control and, when it changed, runs its change handler.
  void SetCheck(Check check, int state);
  void SelectDrive(const std::string& text);
  void RestoreCheck(Check check);
  std::string LocateOwnDatabank(const char* key, const char* fileName, bool createFirst);
  void Yield();

  // The next message of a service's inbox, without the line end that a
  // message without a source header keeps.
  std::string Take(const char* service);
  // Sends text to the computer of the last message; or to the console.
  void AnswerAsker(const std::string& text);
  void TellConsole(const std::string& text);
  bool CdSupportStep();
  bool OpenStep();
  bool WriteStep();
  bool FtpStep();
  void HandleCdIn(const std::string& drive);
  void StartCdPrograms(const std::string& drive);
  void OpenRequest(const std::string& request);
  void ReplyOpenPrograms();
  void UpdatePass(const std::string& databank, bool statusPass);
  void RegisterProgram(const std::string& path);
  void WriteRequest(const std::string& request);
  void QueryUpload(const std::string& fileName);
  void DownloadDestination(const std::string& destination);
  bool FromPendingNode(const std::string& source);
  // Where a request's file name leads: a relative name lies in the current
  // directory; "" when it has no cluster form there.
  std::string RequestedPath(const std::string& name);
  std::size_t WriteSizeLimit();
  void Offer(const std::string& file, const std::string& node);
  bool OfferStillOpen();
  bool RefusedUpload(const std::string& file, const std::string& node);
  bool RefusedDestination(const std::string& destination);

  HostModules m_;
  HostUi& ui_;
  std::string settingsDatabank_;
  std::string openDatabanks_;
  std::string cdSupportDatabank_;
  std::string pendingUploadFile_;
  std::string pendingUploadNode_;
  std::string registeredNames_;
  bool offerOpen_ = false;         // an offer waits for its one destination
  std::int64_t offerSeconds_ = 0;  // when it was made, on the injected clock
  bool querierAnswered_ = false;
  bool querierClosed_ = false;
  bool inTick_ = false;
  bool ended_ = false;
};

}  // namespace yav
