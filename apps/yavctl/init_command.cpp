// yavctl init: makes a working node under the prefix: drive C:, the root
// databank "C:\FileLoc" pointing under C:\YAV, those directories, and a
// STATUS databank with "Local ID" and "Pulse". Only what is missing is made.
// No drive leads to the host's "/" unless --host-drive asks for one.
//
// With --share the node joins a cluster whose computers share the drive S:.
// Its temporary directory is then the cluster's S:\Temp: the databank
// writers' turn lock and the swap files there exclude only the writers that
// see them, so every node that writes the shared databanks must keep them in
// one place. Its inboxes go to S:\Inbox\<ID>, on the same file system: an
// inbox is taken by moving it into the temporary directory, and a move
// between file systems is a copy and a delete, which loses what a sender
// appends in between.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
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
    {"TAVO_COMM", "C:\\YAV\\TAVO_COMM"},
    {"ZIZU Cluster Nodes", "C:\\YAV\\Nodes"},
    {"ZIZU Data variables", "C:\\YAV\\ZIZU\\Data variables.txt"},
};

// Root keys of the inboxes and their file names, in the inbox directory.
const std::vector<std::pair<std::string, std::string>> kInboxKeys = {
    {"CD support interface", "CD support.interface.POF"},
    {"OPEN interface", "OPEN.interface.POF"},
    {"FTP interface", "FTP.interface.POF"},
    {"WRITE interface", "WRITE.interface.POF"},
};

const std::vector<std::string> kDirectories = {
    "C:\\YAV",
    "C:\\YAV\\ZIZU",
    "C:\\YAV\\TAVO_COMM",
    "C:\\YAV\\Nodes",
};

constexpr const char* kOwnTemporary = "C:\\YAV\\Temp";
constexpr const char* kOwnInboxes = "C:\\YAV\\Inbox";
constexpr const char* kSharedTemporary = "S:\\Temp";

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

// Whether this user can make and remove files in directory: a file made
// and removed again tells, where permission bits alone would not (ACLs, a
// read-only mount, root squashed on a network file system).
std::string WhyNotWritable(const fs::path& directory) {
  std::string name = (directory / ".yavctl-write-test.XXXXXX").string();
  const int fd = mkstemp(name.data());
  if (fd < 0) return std::strerror(errno);
  close(fd);
  unlink(name.c_str());
  return "";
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
  if (const std::string why = WhyNotWritable(target); !why.empty()) {
    err << "yavctl: the shared directory " << target.string()
        << " cannot take files of this user (uid " << getuid() << "): " << why
        << "; make it writable by this user on every computer (docs/deploy.md) and run init "
           "again\n";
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

// The node's ID as one directory name: characters that a path cannot hold
// become "_".
std::string DirectoryWord(const std::string& id) {
  std::string word = id;
  for (char& c : word) {
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  return word.empty() || word == "." || word == ".." ? "_" : word;
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "PC1";
  return name;
}

class NodeMaker {
 public:
  NodeMaker(Node& node, std::ostream& out) : node_(node), data_(node.Data()), out_(out) {}

  void Directories(const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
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
// adds this node's file, which tells the stand-ins where its prefix lies
// and which of its inboxes lie on the shared drive: those are how the
// console reaches the node from another computer.
std::string JoinCluster(Node& node, NodeMaker& maker, const std::string& prefix) {
  maker.Directories({"S:\\ZIZU", "S:\\Nodes"});
  maker.Entry(kRootDatabank, "ZIZU PO Input", "S:\\ZIZU\\PO Input.POF", true);
  maker.Entry(kRootDatabank, "ZIZU Cluster Nodes", "S:\\Nodes", true);
  const std::string id = node.Status().GetLocalID();
  const std::string file = "S:\\Nodes\\" + id;
  std::error_code error;
  const std::string where = fs::absolute(prefix, error).string();
  maker.Entry(file, "Prefix", where, true);
  for (const auto& [key, name] : kInboxKeys) {
    const std::string inbox = node.Data().Query(kRootDatabank, key);
    if (DriveLetterOf(inbox) == 'S') maker.Entry(file, key, inbox, true);
  }
  if (node.Data().Query(file, "Prefix") != where) return "could not write " + file;
  return "";
}

// The temporary directory: the cluster's shared one for a node that joins
// a cluster.
void MakeTemporaryDirectory(Node& node, NodeMaker& maker, bool sharing) {
  maker.Entry(kRootDatabank, "Temporary path", sharing ? kSharedTemporary : kOwnTemporary);
  maker.Directories({node.Data().Query(kRootDatabank, "Temporary path")});
}

// The inboxes: for a node that joins a cluster, in a directory of its own on
// the shared drive, beside the temporary directory.
void MakeInboxes(Node& node, NodeMaker& maker, bool sharing) {
  const std::string directory =
      sharing ? "S:\\Inbox\\" + DirectoryWord(node.Status().GetLocalID()) : kOwnInboxes;
  for (const auto& [key, file] : kInboxKeys) {
    maker.Entry(kRootDatabank, key, directory + "\\" + file);
    maker.Directories({DirectoryOf(node.Data().Query(kRootDatabank, key))});
  }
}

// Said when a node made before keeps its own temporary directory or
// inboxes although it joins a cluster: init changes no setting that is there,
// as leftovers of the old places would be stranded.
void NoteOwnPlaces(Node& node, std::ostream& err) {
  const std::string temporary = node.Data().Query(kRootDatabank, "Temporary path");
  if (Upper(temporary) != Upper(kSharedTemporary)) {
    err << "yavctl: note: this node keeps its temporary directory " << temporary
        << "; nodes that write the shared databanks must all use " << kSharedTemporary
        << " (docs/deploy.md, \"The temporary directory is shared\")\n";
  }
  for (const auto& [key, file] : kInboxKeys) {
    const std::string inbox = node.Data().Query(kRootDatabank, key);
    if (DriveLetterOf(inbox) == DriveLetterOf(temporary)) continue;
    err << "yavctl: note: the inbox " << inbox << " lies on another drive than the temporary "
        << "directory " << temporary << ": unless both drives are one file system, taking its "
        << "messages copies and deletes it, which loses what a sender appends meanwhile\n";
  }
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
  const bool sharing = call.line.Has("share");
  Node node(call.node);
  node.Drives().Reload();
  NodeMaker maker(node, call.out);
  const bool madeBefore = node.Files().Stat(kRootDatabank).has_value();
  maker.Directories(kDirectories);
  MakeTemporaryDirectory(node, maker, sharing);
  node.Data().InitDatabankAccess();
  for (const auto& [key, value] : kRootKeys) maker.Entry(kRootDatabank, key, value);
  const std::string status = node.Data().Query(kRootDatabank, "STATUS");
  maker.Entry(status, "Local ID", call.line.Option("id", HostName()), call.line.Has("id"));
  maker.Entry(status, "Pulse", std::to_string(LenientNumber(pulse.empty() ? "1000" : pulse)),
              call.line.Has("pulse"));
  MakeInboxes(node, maker, sharing);
  const std::string joinProblem = sharing ? JoinCluster(node, maker, call.node.prefix) : "";
  if (!joinProblem.empty()) return Failure(call, joinProblem + " on the shared drive");
  if (sharing && madeBefore) NoteOwnPlaces(node, call.err);
  if (maker.Changes() == 0) call.out << "node under " << call.node.prefix << " is complete\n";
  if (node.Files().Stat(kRootDatabank)) return 0;
  return Failure(call,
                 std::string("could not make ") + kRootDatabank + " under " + call.node.prefix);
}

}  // namespace yav::ctl
