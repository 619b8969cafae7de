// The FTP service: the three-message handshake between two agents (offer,
// question, destination) and the Querier and ForUpload dialogs' logic.
#include "common/text.h"
#include "host/service_pack.h"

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
    if (split != std::string::npos) pendingUploadFile_ = Trim(rest.substr(0, split));
    pendingUploadNode_ = split == std::string::npos ? rest : Trim(rest.substr(split + 1));
    std::string source;
    m_.messaging.Send(source, pendingUploadNode_, "FTP:Query upload, " + pendingUploadFile_);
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
  // Closed without OK: the offer is declined and nothing is answered.
  if (ended_ || !querierAnswered_) return;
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

void ServicePack::DownloadDestination(const std::string& destination) {
  // Only the node the file was offered to may say where it goes; anyone
  // else could otherwise have the pending file copied over any path.
  if (!FromPendingNode(m_.messaging.LastSource())) return;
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
  pendingUploadFile_ = file;
  pendingUploadNode_ = node;
  std::string source;
  m_.messaging.Send(source, pendingUploadNode_, "FTP:Query upload, " + pendingUploadFile_);
  ui_.SetUploadEnabled(false);
  ui_.CloseUploadDialog();
}

}  // namespace yav
