// The FTP service: the three-message handshake between two agents (offer,
// question, destination) and the Querier and ForUpload dialogs' logic.
#include "common/text.h"
#include "host/service_pack.h"
#include "messaging/computer_name.h"
#include "platform/cluster_path.h"

namespace yav {

bool ServicePack::FtpStep() {
  if (ui_.CheckState(Check::kFtp) != 1) return false;
  const std::string message = Take("FTP");
  if (message == "?") {
    AnswerAsker(std::string("User:File transfer service for YAV in ") + kVersionText +
                "\r\nFTP: Upload, aFilename, aComputer\r\nFTP: Query upload, "
                "aFilename\r\nFTP: Download destination, aFilename\r\n");
  }
  if (Upper(message) == "EXIT") {
    Unload();
    return false;
  }
  const std::size_t comma = message.find(',');
  if (comma == std::string::npos) return false;
  const std::string keyword = Upper(Trim(message.substr(0, comma)));
  const std::string rest = Trim(message.substr(comma + 1));
  if (keyword == "UPLOAD") {
    const std::size_t split = rest.find(',');
    const std::string file =
        split == std::string::npos ? pendingUploadFile_ : Trim(rest.substr(0, split));
    const std::string node = split == std::string::npos ? rest : Trim(rest.substr(split + 1));
    if (RefusedUpload(file, node)) return true;
    Offer(file, node);
  } else if (keyword == "QUERY UPLOAD") {
    QueryUpload(rest);
  } else if (keyword == "DOWNLOAD DESTINATION") {
    DownloadDestination(rest);
  }
  return true;
}

void ServicePack::QueryUpload(const std::string& fileName) {
  xGo(fileName);
  while (!querierAnswered_ && !querierClosed_ && !ended_) ui_.WaitForUser();
  // Closed without OK: the offer is declined. A user's decision is not
  // answered; a decline without a user tells the offering node why.
  if (ended_) return;
  if (!querierAnswered_) {
    const std::string reason = ui_.QuerierDeclineReason();
    if (!reason.empty()) {
      AnswerAsker("User:Incoming file " + Printable(fileName) + " declined by " +
                  m_.status.GetLocalID() + ": " + reason);
    }
    return;
  }
  AnswerAsker("FTP:Download destination, " + ui_.QuerierDestination());
}

bool ServicePack::FromPendingNode(const std::string& source) {
  const std::string localId = Upper(Trim(m_.status.GetLocalID()));
  const auto normal = [&](const std::string& computer) {
    const std::string trimmed = Upper(Trim(computer));
    return trimmed.empty() || trimmed == "0.0.0.0" ? localId : trimmed;
  };
  return !Trim(pendingUploadNode_).empty() && normal(source) == normal(pendingUploadNode_);
}

namespace {

// Seconds since the epoch of a reading of the local clock, for time limits.
std::int64_t SecondsOf(const LocalTime& time) {
  // Days from the civil date (proleptic Gregorian), after H. Hinnant.
  const int year = time.year - (time.month <= 2 ? 1 : 0);
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = year - era * 400;
  const int dayOfYear = (153 * (time.month + (time.month > 2 ? -3 : 9)) + 2) / 5 + time.day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
  return days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

}  // namespace

// An "UPLOAD" request offers only a regular file of this node's drives, to
// a node whose name cannot break the lines it is written into.
bool ServicePack::RefusedUpload(const std::string& file, const std::string& node) {
  const auto stat = m_.files.StatRequested(file);
  const bool named = IsComputerName(node);
  if (stat && stat->isFile && named) return false;
  ui_.Notice("FTP upload request from " + m_.messaging.LastSource() + " refused: " +
             (named ? "it names no file on this node's drives"
                    : "its node name holds a control character, [ or ]"));
  return true;
}

void ServicePack::Offer(const std::string& file, const std::string& node) {
  pendingUploadFile_ = file;
  pendingUploadNode_ = node;
  offerOpen_ = true;
  offerSeconds_ = SecondsOf(m_.clock.Now());
  std::string source;
  m_.messaging.Send(source, pendingUploadNode_, "FTP:Query upload, " + pendingUploadFile_);
}

bool ServicePack::OfferStillOpen() {
  const std::int64_t age = SecondsOf(m_.clock.Now()) - offerSeconds_;
  return offerOpen_ && age >= 0 && age <= kOfferSeconds;
}

// A destination is taken once, for the offer that waits for it, from the
// node it was offered to, in time, and only as a path in cluster form on
// that node's side: anyone else could otherwise have the pending file
// copied over any path.
bool ServicePack::RefusedDestination(const std::string& destination) {
  const std::string& source = m_.messaging.LastSource();
  std::string why;
  if (!FromPendingNode(source)) {
    why = "it does not come from the node the file was offered to";
  } else if (!OfferStillOpen()) {
    why = "no offer waits for it";
  } else if (HasControlCharacter(destination) || !DriveLetterOf(destination)) {
    why = "it names no path on a drive of that node";
  }
  if (why.empty()) return false;
  ui_.Notice("FTP destination from " + source + " refused: " + why);
  return true;
}

void ServicePack::DownloadDestination(const std::string& destination) {
  if (RefusedDestination(destination)) return;
  offerOpen_ = false;
  ui_.SetUploadEnabled(true);
  std::string node = pendingUploadNode_;
  std::string target = destination;
  m_.tavo.UploadFile("", node, pendingUploadFile_, target, 1);
}

void ServicePack::xGo(const std::string& fileName) {
  querierAnswered_ = false;
  querierClosed_ = false;
  ui_.ShowQuerier(fileName);
}

void ServicePack::OnQuerierOk() {
  querierAnswered_ = true;
  ui_.HideQuerier();
}

void ServicePack::OnQuerierClosed() {
  querierClosed_ = true;
  ui_.HideQuerier();
}

std::vector<std::string> ServicePack::ClusterNodes() {
  std::vector<std::string> nodes;
  const std::string directory = m_.data.Query("C:\\FileLoc", "ZIZU Cluster Nodes");
  if (directory.empty()) return nodes;  // no nodes directory: no nodes
  const auto entries = m_.files.List(directory);
  if (!entries) return nodes;
  for (const DirectoryEntry& entry : *entries) {
    const std::string name = Upper(Trim(entry.name));
    if (entry.isFile && name != "0.0.0.0" && name != "YAVCREATE.DIR") nodes.push_back(entry.name);
  }
  return nodes;
}

void ServicePack::OnUploadButton() {
  ui_.ShowUploadDialog(ClusterNodes());
}

void ServicePack::OnUploadChosen(const std::string& file, const std::string& node) {
  Offer(file, node);
  ui_.SetUploadEnabled(false);
  ui_.CloseUploadDialog();
}

}  // namespace yav
