// yavctl init: makes a working node under the prefix: drive C:, the root
// databank "C:\FileLoc" pointing under C:\YAV, those directories, and a
// STATUS databank with "Local ID" and "Pulse". Only what is missing is made.
// No drive leads to the host's "/" unless --host-drive asks for one.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <utility>
#include <vector>

#include "commands.h"
#include "common/text.h"
#include "platform/cluster_path.h"

namespace yav::ctl {

namespace {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string, std::string>> kRootKeys = {
    {"STATUS", "C:\\YAV\\STATUS"},
    {"ZUZAD settings", "C:\\YAV\\VUROVA.cfg"},
    {"OPEN databanks", "C:\\YAV\\OPENBanks.loc"},
    {"CD support databank", "C:\\YAV\\CDs.txt"},
    {"ZIZU PO Input", "C:\\YAV\\ZIZU\\PO Input.POF"},
    {"CD support interface", "C:\\YAV\\Inbox\\CD support.interface.POF"},
    {"OPEN interface", "C:\\YAV\\Inbox\\OPEN.interface.POF"},
    {"FTP interface", "C:\\YAV\\Inbox\\FTP.interface.POF"},
    {"WRITE interface", "C:\\YAV\\Inbox\\WRITE.interface.POF"},
    {"TAVO_COMM", "C:\\YAV\\TAVO_COMM"},
    {"ZIZU Cluster Nodes", "C:\\YAV\\Nodes"},
    {"ZIZU Data variables", "C:\\YAV\\ZIZU\\Data variables.txt"},
};

const std::vector<std::string> kDirectories = {
    "C:\\YAV",        "C:\\YAV\\Temp",      "C:\\YAV\\ZIZU",
    "C:\\YAV\\Inbox", "C:\\YAV\\TAVO_COMM", "C:\\YAV\\Nodes",
};

// Drive C: of the prefix, as Wine lays it out.
bool MakeDriveC(const std::string& prefix, std::ostream& out, std::ostream& err) {
  std::error_code error;
  fs::create_directories(prefix + "/dosdevices", error);
  fs::create_directories(prefix + "/drive_c", error);
  const fs::path link = prefix + "/dosdevices/c:";
  if (fs::symlink_status(link, error).type() != fs::file_type::not_found) return true;
  fs::create_directory_symlink("../drive_c", link, error);
  if (error) {
    err << "yavctl: cannot make " << link.string() << ": " << error.message() << "\n";
    return false;
  }
  out << "made drive C: -> " << prefix << "/drive_c\n";
  return true;
}

// The shared directory of the cluster as drive S: of this node.
bool MapSharedDrive(const std::string& prefix, const std::string& share, std::ostream& out,
                    std::ostream& err) {
  std::error_code error;
  const fs::path target = fs::absolute(share, error);
  fs::create_directories(target, error);
  if (share.empty() || !fs::is_directory(target)) {
    err << "yavctl: --share needs a directory\n";
    return false;
  }
  const fs::path link = prefix + "/dosdevices/s:";
  if (fs::symlink_status(link, error).type() != fs::file_type::not_found) {
    if (fs::equivalent(link, target, error)) return true;
    fs::remove(link, error);
  }
  fs::create_directory_symlink(target, link, error);
  if (error) {
    err << "yavctl: cannot make " << link.string() << ": " << error.message() << "\n";
    return false;
  }
  out << "made drive S: -> " << target.string() << "\n";
  return true;
}

// The host's whole file system as a drive of the node, made only when the
// administrator asks for it: every request may then name any host file the
// agent can reach.
bool MapHostDrive(const std::string& prefix, char letter, std::ostream& out, std::ostream& err) {
  std::error_code error;
  const fs::path link = prefix + "/dosdevices/" +
                        static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) + ":";
  if (fs::symlink_status(link, error).type() != fs::file_type::not_found) {
    if (fs::equivalent(link, "/", error)) return true;
    err << "yavctl: drive " << letter << ": is already mapped to something else\n";
    return false;
  }
  fs::create_directory_symlink("/", link, error);
  if (error) {
    err << "yavctl: cannot make " << link.string() << ": " << error.message() << "\n";
    return false;
  }
  out << "made drive " << letter << ": -> / (requests may now name any file of this host)\n";
  return true;
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "PC1";
  return name;
}

class NodeMaker {
 public:
  NodeMaker(Node& node, std::ostream& out) : node_(node), data_(node.Data()), out_(out) {}

  void Directories() {
    for (const std::string& directory : kDirectories) {
      if (node_.Files().IsDirectory(directory)) continue;
      if (node_.Files().MakeDirectories(directory)) out_ << "made " << directory << "\n";
    }
  }
  // Sets key when it has no value yet, or when the value is forced.
  void Entry(const std::string& databank, const std::string& key, const std::string& value,
             bool force = false) {
    const std::string current = data_.Query(databank, key);
    if (current == value || (!current.empty() && !force)) return;
    data_.Set(databank, key, value);
    out_ << databank << ": " << key << "=" << value << "\n";
    ++changes_;
  }
  int Changes() const { return changes_; }

 private:
  Node& node_;
  Databank& data_;
  std::ostream& out_;
  int changes_ = 0;
};

// Points the console input and the nodes directory at the shared drive and
// adds this node's file, which tells the stand-ins where its prefix lies.
void JoinCluster(Node& node, NodeMaker& maker, const std::string& prefix) {
  node.Drives().Reload();
  node.Files().MakeDirectories("S:\\ZIZU");
  node.Files().MakeDirectories("S:\\Nodes");
  maker.Entry(kRootDatabank, "ZIZU PO Input", "S:\\ZIZU\\PO Input.POF", true);
  maker.Entry(kRootDatabank, "ZIZU Cluster Nodes", "S:\\Nodes", true);
  const std::string id = node.Status().GetLocalID();
  std::error_code error;
  maker.Entry("S:\\Nodes\\" + id, "Prefix", fs::absolute(prefix, error).string(), true);
}

}  // namespace

int RunInit(Invocation& call) {
  const std::string& pulse = call.line.Option("pulse");
  if (call.line.Has("pulse") && LenientNumber(pulse) <= 0) {
    return UsageError(call, "--pulse needs a number of milliseconds above 0");
  }
  const auto hostDrive = DriveLetterOf(call.line.Option("host-drive"));
  if (call.line.Has("host-drive") &&
      (!hostDrive || *hostDrive == 'C' || call.line.Option("host-drive").size() != 2)) {
    return UsageError(call, "--host-drive needs a drive letter other than C:, such as Z:");
  }
  if (!MakeDriveC(call.node.prefix, call.out, call.err)) return 1;
  const std::string share = call.line.Option("share");
  if (call.line.Has("share") && !MapSharedDrive(call.node.prefix, share, call.out, call.err)) {
    return 1;
  }
  if (hostDrive && !MapHostDrive(call.node.prefix, *hostDrive, call.out, call.err)) return 1;
  Node node(call.node);
  NodeMaker maker(node, call.out);
  maker.Directories();
  maker.Entry(kRootDatabank, "Temporary path", "C:\\YAV\\Temp");
  node.Data().InitDatabankAccess();
  for (const auto& [key, value] : kRootKeys) maker.Entry(kRootDatabank, key, value);
  const std::string status = node.Data().Query(kRootDatabank, "STATUS");
  maker.Entry(status, "Local ID", call.line.Option("id", HostName()), call.line.Has("id"));
  maker.Entry(status, "Pulse", std::to_string(LenientNumber(pulse.empty() ? "1000" : pulse)),
              call.line.Has("pulse"));
  if (call.line.Has("share")) JoinCluster(node, maker, call.node.prefix);
  if (maker.Changes() == 0) call.out << "node under " << call.node.prefix << " is complete\n";
  if (node.Files().Stat(kRootDatabank)) return 0;
  return Failure(call,
                 std::string("could not make ") + kRootDatabank + " under " + call.node.prefix);
}

}  // namespace yav::ctl
