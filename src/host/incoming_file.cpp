// The FTP service on the receiving side: the Querier's logic, and where an
// incoming file goes. A folder means "into that folder under the offered
// file's name"; a missing folder is made only when the person says so; an
// existing file is replaced only when the person says so, otherwise the
// file gets a free name; the node's own files are never a destination. The
// sender hears the destination, or why the offer was declined.
#include <algorithm>

#include "common/fixed_texts.h"
#include "common/text.h"
#include "host/own_files.h"
#include "host/service_pack.h"
#include "platform/cluster_path.h"

namespace yav {

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return folder + (EndsWith(folder, "\\") ? "" : "\\") + name;
}

// A reason travels between the two commas of "Download declined, why,
// name": it may hold none of its own.
std::string OnOneField(std::string text) {
  std::replace(text.begin(), text.end(), ',', ';');
  return text;
}

}  // namespace

void ServicePack::QueryUpload(const std::string& offered) {
  const std::string sender = m_.messaging.LastSource();
  const std::string name = OfferedFileName(offered);
  if (name.empty()) {
    Decline(sender, offered, "the offer names no usable file");
    return;
  }
  IncomingOffer offer{offered, sender, -1};
  if (IsThisNode(sender)) {
    if (const auto stat = m_.files.StatRequested(offered); stat && stat->isFile) {
      offer.size = stat->size;
    }
  }
  for (;;) {
    xGo(offer);
    while (!querierAnswered_ && !querierClosed_ && !ended_) ui_.WaitForUser();
    if (ended_) return;
    if (!querierAnswered_) {
      Decline(sender, offered,
              declineWhy_.empty() ? "declined at the receiving node" : declineWhy_);
      return;
    }
    const Target target = ChooseTarget(Trim(ui_.QuerierDestination()), name);
    if (!target.path.empty()) {
      answered_.emplace_back(Upper(target.path), NowSeconds());
      std::string source;
      m_.messaging.Send(source, sender, texts::kFtpDownloadDestination + target.path);
      ui_.Tell("Incoming file " + offered + " from " + sender + " goes to " + target.path);
      return;
    }
    if (!ui_.Interactive()) {
      Decline(sender, offered, target.why);
      return;
    }
    if (!target.why.empty()) ui_.Tell(target.why);  // and the question comes again
  }
}

void ServicePack::Decline(const std::string& sender, const std::string& offered,
                          const std::string& why) {
  std::string source;
  m_.messaging.Send(source, sender, texts::kFtpDownloadDeclined + OnOneField(why) + ", " + offered);
  ui_.Tell("Incoming file " + offered + " from " + sender + " declined: " + why);
}

// Where the destination typed leads for a file of the given name.
ServicePack::Target ServicePack::ChooseTarget(const std::string& destination,
                                              const std::string& name) {
  if (HasControlCharacter(destination) || !DriveLetterOf(destination)) {
    return {"", destination + " is no path on a drive of this node"};
  }
  // A folder: named with a final "\\", or one that exists. Anything else
  // names the file itself.
  std::string folder = FolderPart(destination);
  std::string path = destination;
  const auto stat = m_.files.StatRequested(destination);
  if (EndsWith(destination, "\\") || (stat && stat->isDirectory)) {
    folder = destination.size() > 3 && EndsWith(destination, "\\")
                 ? destination.substr(0, destination.size() - 1)
                 : destination;
    path = Join(folder, name);
  }
  OwnFiles own(m_.files, m_.data, m_.environment);
  if (const std::string why = own.Why(path); !why.empty()) return {"", why};
  const auto there = m_.files.StatRequested(folder);
  if (!there || !there->isDirectory) {
    if (m_.files.Exists(folder)) return {"", folder + " is not a folder"};
    if (!ui_.AskMakeFolder(folder)) return {"", "the folder " + folder + " does not exist"};
    if (!MakeFolder(folder)) return {"", "the folder " + folder + " could not be made"};
  }
  return ExistingTarget(path);
}

// A file already there: replaced, kept beside under a free name, or the
// question comes again.
ServicePack::Target ServicePack::ExistingTarget(const std::string& path) {
  const auto stat = m_.files.StatRequested(path);
  if (stat && !stat->isFile) return {"", path + " is not a file"};
  if (!stat && !Taken(path)) return {path, ""};
  switch (ui_.AskExisting(path)) {
    case ExistingChoice::kReplace:
      return {path, ""};
    case ExistingChoice::kCancel:
      return {"", ""};
    case ExistingChoice::kKeepBoth:
      break;
  }
  const std::string free = FreeName(path);
  if (free.empty()) return {"", path + " exists and no free name is left beside it"};
  ui_.Tell(path + " exists: it is kept, the incoming file comes as " + free);
  return {free, ""};
}

// "a.txt" -> "a (2).txt", "a (3).txt", ...: the first name nothing stands
// at and no other offer was just given.
std::string ServicePack::FreeName(const std::string& path) {
  const std::string folder = FolderPart(path);
  const std::string name = LastComponent(path);
  const std::size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  for (int copy = 2; copy <= kMostCopies; ++copy) {
    const std::string candidate =
        Join(folder, stem + " (" + std::to_string(copy) + ")" + extension);
    if (!m_.files.Exists(candidate) && !Taken(candidate)) return candidate;
  }
  return "";
}

// A destination this node gave lately, whose file may still be on its way.
bool ServicePack::Taken(const std::string& path) {
  const std::string wanted = Upper(path);
  const std::int64_t now = NowSeconds();
  return std::any_of(answered_.begin(), answered_.end(), [&](const auto& answer) {
    return answer.first == wanted && now - answer.second <= kOfferSeconds;
  });
}

// Makes a folder on the node's drives, below a folder that exists there.
bool ServicePack::MakeFolder(const std::string& folder) {
  std::string existing = folder;
  while (!existing.empty() && !m_.files.Exists(existing)) {
    const std::string up = FolderPart(existing);
    if (up == existing) break;
    existing = up;
  }
  const auto base = m_.files.StatRequested(existing);
  if (!base || !base->isDirectory) return false;
  return m_.files.MakeDirectories(folder) && m_.files.IsDirectory(folder);
}

void ServicePack::xGo(const std::string& fileName) {
  xGo(IncomingOffer{fileName, m_.messaging.LastSource(), -1});
}

void ServicePack::xGo(const IncomingOffer& offer) {
  querierAnswered_ = false;
  querierClosed_ = false;
  declineWhy_.clear();
  ui_.ShowQuerier(offer);
}

void ServicePack::OnQuerierOk() {
  querierAnswered_ = true;
  ui_.HideQuerier();
}

void ServicePack::OnQuerierClosed(const std::string& why) {
  querierClosed_ = true;
  declineWhy_ = why;
  ui_.HideQuerier();
}

}  // namespace yav
