// The FTP service: the three-message handshake between two agents (offer,
// question, destination) on the offering side, with every offer kept until
// its own answer comes, it is declined or it is given up; and the
// ForUpload dialog's logic. The receiving side is incoming_file.cpp.
#include <algorithm>
#include <cstdio>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "host/own_files.h"
#include "host/service_pack.h"
#include "messaging/computer_name.h"
#include "platform/cluster_path.h"
#include "sharing/temp_name.h"

namespace yav {

bool ServicePack::FtpStep() {
  ExpireOffers();
  if (ui_.CheckState(Check::kFtp) != 1) return false;
  const std::string message = Take("FTP");
  if (message == "?") {
    AnswerAsker(std::string(texts::kToUser) + texts::kFtpService + kVersionText + "\r\n" +
                texts::kFtpRequests);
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
    Offer(file, node, false);
  } else if (keyword == "QUERY UPLOAD") {
    QueryUpload(rest);
  } else if (keyword == "DOWNLOAD DESTINATION") {
    DownloadDestination(rest);
  } else if (keyword == "DOWNLOAD DECLINED") {
    DownloadDeclined(rest);
  }
  return true;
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

std::int64_t ServicePack::NowSeconds() {
  return SecondsOf(m_.clock.Now());
}

// The time of day of a reading of NowSeconds, as the window shows it.
std::string ServicePack::ClockText(std::int64_t seconds) {
  const std::int64_t day = ((seconds % 86400) + 86400) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(day / 3600),
                static_cast<int>(day / 60 % 60), static_cast<int>(day % 60));
  return text;
}

// Two names of one node: trimmed, without regard to case; "0.0.0.0", an
// empty name and the local ID all stand for this node.
bool ServicePack::SameNode(const std::string& a, const std::string& b) {
  const std::string localId = Upper(Trim(m_.status.GetLocalID()));
  const auto normal = [&](const std::string& computer) {
    const std::string trimmed = Upper(Trim(computer));
    return trimmed.empty() || trimmed == "0.0.0.0" ? localId : trimmed;
  };
  return normal(a) == normal(b);
}

bool ServicePack::IsThisNode(const std::string& computer) {
  return !Trim(computer).empty() && SameNode(computer, "0.0.0.0");
}

// An "UPLOAD" request offers only a regular file of this node's drives, to
// a node whose name cannot break the lines it is written into.
bool ServicePack::RefusedUpload(const std::string& file, const std::string& node) {
  const auto stat = m_.files.StatRequested(file);
  std::string why;
  if (!stat || !stat->isFile) {
    why = "it names no file on this node's drives";
  } else if (Trim(node).empty()) {
    why = "it names no node";
  } else if (!IsComputerName(node)) {
    why = "its node name holds a control character, [ or ]";
  } else {
    return false;
  }
  ui_.Notice("FTP upload request from " + m_.messaging.LastSource() + " refused: " + why);
  return true;
}

void ServicePack::Offer(const std::string& file, const std::string& node, bool fromDialog) {
  pendingUploadFile_ = file;
  pendingUploadNode_ = node;
  offers_.push_back({file, node, NowSeconds(), fromDialog});
  std::string source;
  m_.messaging.Send(source, node, texts::kFtpQueryUpload + file);
  ui_.Tell("Offered " + file + " to " + node + "; waiting for its answer until " +
           ClockText(offers_.back().madeSeconds + kOfferSeconds));
  UpdateUploadButton();
}

// Offers without an answer in time are given up: the person is told, and
// the upload button comes back.
void ServicePack::ExpireOffers() {
  const std::int64_t now = NowSeconds();
  const auto expired = [&](const PendingOffer& offer) {
    const std::int64_t age = now - offer.madeSeconds;
    return age < 0 || age > kOfferSeconds;
  };
  bool changed = false;
  for (const PendingOffer& offer : offers_) {
    if (!expired(offer)) continue;
    ui_.Tell(offer.node + " did not answer the offer of " + offer.file + " within " +
             std::to_string(kOfferSeconds) + " s: given up");
    changed = true;
  }
  if (!changed) return;
  offers_.erase(std::remove_if(offers_.begin(), offers_.end(), expired), offers_.end());
  const auto old = [&](const auto& answer) { return now - answer.second > kOfferSeconds; };
  answered_.erase(std::remove_if(answered_.begin(), answered_.end(), old), answered_.end());
  UpdateUploadButton();
}

std::optional<std::size_t> ServicePack::OfferAnswered(const std::string& source,
                                                      const std::string& name) {
  std::optional<std::size_t> oldest;
  for (std::size_t i = 0; i < offers_.size(); ++i) {
    if (Trim(offers_[i].node).empty() || !SameNode(source, offers_[i].node)) continue;
    if (!oldest) oldest = i;
    if (!name.empty() && EqualsIgnoreCase(OfferedFileName(offers_[i].file), name)) return i;
  }
  return oldest;
}

// Why a destination cannot be used for the offer it answers; "" when it
// can. It must be a path in cluster form on that node's side; a copy on
// this node must not replace one of the node's own files.
std::string ServicePack::RefusedDestination(const PendingOffer& offer,
                                            const std::string& destination) {
  if (HasControlCharacter(destination) || !DriveLetterOf(destination)) {
    return "it names no path on a drive of that node";
  }
  if (!IsThisNode(offer.node)) return "";
  return OwnFiles(m_.files, m_.data, m_.environment).Why(destination);
}

// A folder as the answer (an older receiver's default "C:\\", or a folder
// of this node for a copy here) means the offered file under its own name.
std::string ServicePack::IntoFolder(const PendingOffer& offer, const std::string& answer) {
  const std::string name = OfferedFileName(offer.file);
  if (name.empty() || HasControlCharacter(answer)) return answer;
  if (EndsWith(answer, "\\")) return answer + name;
  if (IsThisNode(offer.node) && m_.files.IsDirectory(answer)) return answer + "\\" + name;
  return answer;
}

void ServicePack::DownloadDestination(const std::string& answer) {
  const std::string source = m_.messaging.LastSource();
  const auto answered = OfferAnswered(source, OfferedFileName(answer));
  if (!answered) {
    ui_.Notice("FTP destination from " + source + " refused: no offer to it waits for one");
    return;
  }
  const PendingOffer offer = offers_[*answered];
  const std::string destination = IntoFolder(offer, answer);
  // A refused answer (anyone can write a source header) leaves the offer
  // waiting for its real answer, a decline or its time-out.
  if (const std::string why = RefusedDestination(offer, destination); !why.empty()) {
    ui_.Notice("FTP destination " + destination + " from " + source + " refused: " + why);
    return;
  }
  offers_.erase(offers_.begin() + static_cast<std::ptrdiff_t>(*answered));
  UpdateUploadButton();
  std::string node = offer.node;
  std::string target = destination;
  const bool local = IsThisNode(node);
  m_.tavo.UploadFile("", node, offer.file, target, 1);
  if (!local) {
    ui_.Tell(offer.file + " goes to " + offer.node + " as " + destination +
             " (handed to the relay)");
    return;
  }
  const auto from = m_.files.StatRequested(offer.file);
  const auto to = m_.files.StatRequested(destination);
  const bool copied = from && to && to->isFile && to->size == from->size;
  ui_.Tell(copied ? offer.file + " copied to " + destination
                  : "The copy of " + offer.file + " to " + destination + " failed");
}

// "Download declined, why, offered name": the node the file was offered to
// says no.
void ServicePack::DownloadDeclined(const std::string& rest) {
  const std::string source = m_.messaging.LastSource();
  const std::size_t comma = rest.find(',');
  const std::string why = Trim(rest.substr(0, comma));
  const std::string offered = comma == std::string::npos ? "" : Trim(rest.substr(comma + 1));
  const auto answered = OfferAnswered(source, OfferedFileName(offered));
  if (!answered) return;
  const PendingOffer offer = offers_[*answered];
  offers_.erase(offers_.begin() + static_cast<std::ptrdiff_t>(*answered));
  UpdateUploadButton();
  ui_.Tell(offer.node + " declined " + offer.file + (why.empty() ? "" : ": " + why));
}

// The upload button: off while FTP is off or an offer from the dialog waits.
void ServicePack::UpdateUploadButton() {
  if (ui_.CheckState(Check::kFtp) != 1) {
    ui_.SetUploadEnabled(false);
    ui_.SetUploadTip("FTP is off: switch FTP on to offer files");
    return;
  }
  for (const PendingOffer& offer : offers_) {
    if (!offer.fromDialog) continue;
    ui_.SetUploadEnabled(false);
    ui_.SetUploadTip("Waiting for " + offer.node + " to answer the offer of " + offer.file +
                     " (given up at " + ClockText(offer.madeSeconds + kOfferSeconds) + ")");
    return;
  }
  ui_.SetUploadEnabled(true);
  ui_.SetUploadTip("Offer a file to another computer of the cluster");
}

std::vector<std::string> ServicePack::ClusterNodes() {
  std::vector<std::string> nodes;
  const std::string directory = m_.data.Query(kRootDatabank, "ZIZU Cluster Nodes");
  if (directory.empty()) return nodes;  // no nodes directory: no nodes
  const auto entries = m_.files.List(directory);
  if (!entries) return nodes;
  const std::string self = Upper(Trim(m_.status.GetLocalID()));
  for (const DirectoryEntry& entry : *entries) {
    const std::string name = Upper(Trim(entry.name));
    if (!entry.isFile || name == "0.0.0.0" || name == "YAVCREATE.DIR" || name == self ||
        IsScratchFileName(name)) {
      continue;
    }
    nodes.push_back(entry.name);
  }
  return nodes;
}

void ServicePack::OnUploadButton() {
  if (ui_.CheckState(Check::kFtp) != 1) return;
  ui_.ShowUploadDialog(ClusterNodes());
}

void ServicePack::OnUploadChosen(const std::string& file, const std::string& node) {
  const auto stat = m_.files.StatRequested(file);
  if (!stat || !stat->isFile) {
    ui_.Tell("Choose a file to upload: " + file + " is no file of this node");
    return;  // the dialog stays open
  }
  Offer(file, node, true);
  ui_.CloseUploadDialog();
}

}  // namespace yav
