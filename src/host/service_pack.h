// The agent's main window logic: start-up and shut-down, the settings, the
// service tick with its four services, and the logic of the two transfer
// dialogs. It talks to its windows only through HostUi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/version.h"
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
  // The shut-down's part that needs no window: every service and the agent
  // unregistered in STATUS (once). For ways out where the window is gone.
  void UnregisterServices();
  // One run of the service loop; never re-entered, nothing after an unload.
  void Tick();

  // Handlers of what the user does.
  void OnCheckChanged(Check check);
  void OnDriveChanged();
  void OnUploadButton();
  void OnUploadChosen(const std::string& file, const std::string& node);
  void OnQuerierOk();
  // The offer is declined; why, as the sender will read it ("" when the
  // person declined it).
  void OnQuerierClosed(const std::string& why = "");

  void xUpdateOPEN();
  static std::string xExtractEXEName(std::string_view path);
  void xGo(const std::string& fileName);
  void xGo(const IncomingOffer& offer);

  bool Ended() const { return ended_; }
  const std::string& SettingsDatabank() const { return settingsDatabank_; }
  const std::string& OPENDatabanks() const { return openDatabanks_; }
  const std::string& CDSupportDatabank() const { return cdSupportDatabank_; }
  // The file and node of the last offer made.
  const std::string& PendingUploadFile() const { return pendingUploadFile_; }
  const std::string& PendingUploadNode() const { return pendingUploadNode_; }
  // The offers that wait for their answer, oldest first.
  struct PendingOffer {
    std::string file;
    std::string node;
    std::int64_t madeSeconds = 0;  // on the injected clock
    bool fromDialog = false;       // holds the upload button while it waits
  };
  const std::vector<PendingOffer>& PendingOffers() const { return offers_; }
  // The cluster nodes named by the files of the nodes directory.
  std::vector<std::string> ClusterNodes();

  // A pending offer takes its answer within this time, or is given up.
  static constexpr std::int64_t kOfferSeconds = 600;
  // What an incoming file's free name counts up to ("a (2).txt" ...).
  static constexpr int kMostCopies = 9999;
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
  void CheckClusterFolders();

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
  void DownloadDestination(const std::string& answer);
  void DownloadDeclined(const std::string& rest);
  // The offer an answer from source is for: of those made to that node, the
  // oldest whose file has the answer's file name, else the oldest; none
  // when no offer to that node waits.
  std::optional<std::size_t> OfferAnswered(const std::string& source, const std::string& name);
  bool SameNode(const std::string& a, const std::string& b);
  // "0.0.0.0" or the local ID, as the relay's local copy takes them.
  bool IsThisNode(const std::string& computer);
  void ExpireOffers();
  void UpdateUploadButton();
  std::string ClockText(std::int64_t seconds);
  std::int64_t NowSeconds();
  void Decline(const std::string& sender, const std::string& offered, const std::string& why);
  struct Target {
    std::string path;  // where the file goes; "" when none
    std::string why;   // why not
  };
  Target ChooseTarget(const std::string& destination, const std::string& name);
  Target ExistingTarget(const std::string& path);
  std::string FreeName(const std::string& path);
  bool Taken(const std::string& path);
  bool MakeFolder(const std::string& folder);
  // Where a request's file name leads: a relative name lies in the current
  // directory; "" when it has no cluster form there.
  std::string RequestedPath(const std::string& name);
  std::size_t WriteSizeLimit();
  void Offer(const std::string& file, const std::string& node, bool fromDialog);
  bool RefusedUpload(const std::string& file, const std::string& node);
  std::string RefusedDestination(const PendingOffer& offer, const std::string& destination);
  std::string IntoFolder(const PendingOffer& offer, const std::string& answer);

  HostModules m_;
  HostUi& ui_;
  std::string settingsDatabank_;
  std::string openDatabanks_;
  std::string cdSupportDatabank_;
  std::string pendingUploadFile_;
  std::string pendingUploadNode_;
  std::string registeredNames_;
  std::vector<PendingOffer> offers_;
  // Destinations this node answered lately, upper-cased, with when: taken
  // for the next offers until the copy had time to arrive.
  std::vector<std::pair<std::string, std::int64_t>> answered_;
  bool querierAnswered_ = false;
  bool querierClosed_ = false;
  std::string declineWhy_;
  bool inTick_ = false;
  bool unregistered_ = false;
  bool ended_ = false;
};

}  // namespace yav
