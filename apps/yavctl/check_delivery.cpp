/*
 * Gathers yavctl check's findings on delivery: each Show function prints its lines to call.out and
 * returns how many problems it found, and ShowServices and ShowSharedDrive add these counts up for
 * the caller. The checks read the root databank and the node's status, probe the temporary
 * directory's lock file with fcntl, look through /proc for the glusterfs client of drive S:, and
 * run ssh through OutputOf to see whether a key executes an arbitrary echo.
 */
#include "check_delivery.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "cluster.h"
#include "common/text.h"
#include "platform/cluster_path.h"
#include "platform/mounted_file_system.h"

extern char** environ;

namespace yav::ctl {

namespace {

constexpr const char* kSwitchedServices[] = {"OPEN", "FTP", "WRITE"};
constexpr const char* kKeyProbeMarker = "yav-unrestricted-key-probe";

// The services the agent serves: each one off leaves its messages waiting.
int ShowServiceStates(Invocation& call, Node& node) {
  // Without a settings databank every service counts as off, so this check alone then yields three
  // problems.
  const std::string settings = node.Data().Query(kRootDatabank, "ZUZAD settings");
  int problems = 0;
  call.out << "services (" << (settings.empty() ? "no settings databank" : settings) << "):\n";
  for (const char* service : kSwitchedServices) {
    const std::string key = std::string(service) + " Enabled";
    // Only a value that trims to exactly "1" is on; "true" or "2" counts as off.
    const bool on = !settings.empty() && Trim(node.Data().Query(settings, key)) == "1";
    call.out << "  " << service << ": " << (on ? "on" : "OFF");
    if (!on) {
      call.out << "\n     its messages wait unanswered: yavctl set '"
               << (settings.empty() ? "C:\\YAV\\VUROVA.cfg" : settings) << "' '" << key
               << "' 1, then restart the agent (it reads the switches at start)";
      ++problems;
    }
    call.out << "\n";
  }
  return problems;
}

// Where the running agent puts incoming files, as it recorded at start.
int ShowIncomingFiles(Invocation& call, Node& node) {
  if (!node.Status().IsApplicationRunning("Service Pack")) {
    call.out << "agent: not running (its messages wait in its inboxes; start it and check "
                "again to see where it puts incoming files)\n";
    return 0;
  }
  const std::string incoming = node.Status().GetApplicationInfo("Service Pack", "Incoming files");
  call.out << "agent: running; incoming files " << (incoming.empty() ? "(not recorded)" : incoming);
  const std::string accepted = "accepted to ";
  // Only these two recorded forms are judged; an empty or any other value passes with no problem.
  if (incoming == "declined") {
    call.out << "\n     EVERY OFFER IS DECLINED: start zuzad with --accept-to FOLDER";
    call.out << "\n";
    return 1;
  }
  // The folder is the text after "accepted to ", e.g. "accepted to D:\In" is checked as "D:\In".
  if (StartsWith(incoming, accepted) &&
      !node.Files().IsDirectory(incoming.substr(accepted.size()))) {
    call.out << "\n     THE FOLDER IS MISSING: offers are declined until it is made";
    call.out << "\n";
    return 1;
  }
  call.out << "\n";
  return 0;
}

// A node of a cluster whose drive S: is shared: its inboxes must lie on S:
// and its node file must name them, or other computers cannot reach them.
int ShowInboxReach(Invocation& call, Node& node) {
  const std::string nodes = node.Data().Query(kRootDatabank, "ZIZU Cluster Nodes");
  // Runs only when S: maps to a host directory and the nodes directory itself is on S:; otherwise
  // it finds zero problems.
  if (!node.Drives().ToHost("S:\\") || DriveLetterOf(nodes) != 'S') return 0;
  const std::string id = Trim(node.Status().GetLocalID());
  if (!IsNodeId(id)) {
    call.out << "  this node's Local ID \"" << Printable(id)
             << "\" cannot name a node file: NOT REACHABLE from other computers\n";
    return 1;
  }
  const std::string file = nodes + "\\" + id;
  int problems = 0;
  for (const char* service : {"OPEN", "FTP", "WRITE"}) {
    const std::string key = std::string(service) + " interface";
    const std::string inbox = node.Data().Query(kRootDatabank, key);
    if (DriveLetterOf(inbox) != 'S') {
      call.out << "  " << service << " inbox " << inbox
               << " NOT ON THE SHARED DRIVE: other computers cannot deliver to it; move it to "
                  "S:\\Inbox\\"
               << id << " (docs/deploy.md) and run yavctl init --share again\n";
      ++problems;
    } else if (node.Data().Query(file, key) != inbox) {
      call.out << "  " << service << " inbox " << inbox << " NOT NAMED IN " << file
               << ": other computers cannot find it; run yavctl init --share again\n";
      ++problems;
    }
  }
  return problems;
}

// Whether record locks work on the drive of the temporary directory: the
// databank writers' lock file there is asked for a lock's holder.
int ShowRecordLocks(Invocation& call, Node& node) {
  const std::string lockFile = node.Data().DatabankTempDirectory() + "\\databank.lock";
  const auto host = node.Drives().ToHost(lockFile);
  if (!host) return 0;
  // With O_NONBLOCK the open returns at once even on a FIFO, and O_NOFOLLOW fails on a symbolic
  // link, which then counts as no problem.
  const int fd = open(host->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;  // made at the first databank write
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  // F_GETLK only asks whether a write lock over the whole file would be blocked and takes none;
  // any answer counts as working, and only a failed call, such as ENOLCK, counts as broken.
  const int result = fcntl(fd, F_GETLK, &probe);
  // errno is saved before close, which may change it.
  const int error = errno;
  close(fd);
  call.out << "record locks on " << lockFile << ": ";
  if (result == 0) {
    call.out << "working\n";
    return 0;
  }
  call.out << "NOT WORKING (" << std::strerror(error)
           << "): databank writers on two computers would write at once; mount the shared "
              "drive with locks across computers (docs/deploy.md)\n";
  return 1;
}

std::vector<std::string> CommandLineOf(const std::filesystem::path& process) {
  std::ifstream in(process / "cmdline", std::ios::binary);
  std::vector<std::string> words;
  // /proc/<pid>/cmdline separates the arguments with NUL bytes; a kernel thread or an entry that
  // is no process gives no words.
  for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
  return words;
}

// The options of the glusterfs client serving mountPoint; none when no such
// process is visible here.
std::optional<std::vector<std::string>> GlusterClientOptions(const std::string& mountPoint) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto words = CommandLineOf(entry.path());
    // A client is recognised by its executable's file name and by the mount point being its last
    // argument.
    if (words.empty() || std::filesystem::path(words.front()).filename() != "glusterfs") continue;
    if (words.back() == mountPoint) return words;
  }
  return std::nullopt;
}

// The client caches the guide turns off: each left on loses writes. The
// attribute, entry and negative caches are on unless set to 0; keeping
// contents on open is off unless asked for.
std::string GlusterCachesOn(const std::vector<std::string>& options) {
  const auto given = [&](const std::string& word) {
    return std::find(options.begin(), options.end(), word) != options.end();
  };
  // E.g. with "--attribute-timeout=0" and "--fopen-keep-cache" given, the result is "entry-timeout
  // not 0, negative-timeout not 0, --fopen-keep-cache".
  std::string on;
  for (const char* timeout : {"attribute-timeout", "entry-timeout", "negative-timeout"}) {
    // Only the single word form "--name=0" counts as turned off.
    if (given("--" + std::string(timeout) + "=0")) continue;
    on += std::string(on.empty() ? "" : ", ") + timeout + " not 0";
  }
  for (const std::string& word : options) {
    if (!StartsWith(word, "--fopen-keep-cache")) continue;
    if (word == "--fopen-keep-cache=off" || word == "--fopen-keep-cache=false") continue;
    on += std::string(on.empty() ? "" : ", ") + word;
  }
  return on;
}

int ShowGlusterCaches(Invocation& call, Node& node) {
  const auto root = node.Drives().DriveRoot('S');
  const auto mount = root ? MountOf(*root) : std::nullopt;
  if (!mount || mount->type != "fuse.glusterfs") return 0;
  const auto options = GlusterClientOptions(mount->mountPoint);
  call.out << "client caches of " << mount->mountPoint << ": ";
  // A client that cannot be seen is reported but not counted as a problem.
  if (!options) {
    call.out << "cannot be seen from here (no glusterfs process for it); make sure it is "
                "mounted with the options of docs/deploy.md\n";
    return 0;
  }
  const std::string on = GlusterCachesOn(*options);
  if (on.empty()) {
    call.out << "off\n";
    return 0;
  }
  call.out << "ON (" << on
           << "): writes and messages get lost between computers; mount it as docs/deploy.md "
              "says\n";
  return 1;
}

// Runs argv with standard output into a pipe; its output.
std::string OutputOf(const std::vector<std::string>& argv) {
  int pipeEnds[2];
  // Both pipe ends close on exec; the child keeps only the write end duplicated onto its standard
  // output, since a dup2 copy does not carry the close-on-exec flag.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return "";
  std::vector<char*> raw;
  for (const std::string& word : argv) raw.push_back(const_cast<char*>(word.c_str()));
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  // Standard input and error are bound to /dev/null, so the child can neither wait for input here
  // nor print onto the check's output.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed, or the read below would never see end of file after the
  // child exits.
  close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  // Reads until end of file, retrying on EINTR; a failed spawn skips the read and gives an empty
  // string.
  for (ssize_t got; error == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  if (error == 0) {
    // The child is reaped so no zombie stays; its exit status is not used, only what it printed
    // counts.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return output;
}

// Messages the console could not deliver wait beside its input.
int ShowUndelivered(Invocation& call, Node& node) {
  const std::string input = node.Data().Query(kRootDatabank, "ZIZU PO Input");
  if (input.empty()) return 0;
  const std::string aside = DirectoryOf(input) + "\\Undelivered.POF";
  const auto stat = node.Files().Stat(aside);
  if (!stat || stat->size == 0) return 0;
  call.out << "undelivered messages: " << aside << " holds " << stat->size
           << " bytes the console set aside, each with its reason in Console.log; mend the "
              "cause, then send them again (yavctl entry top/pop)\n";
  return 1;
}

}  // namespace

int ShowServices(Invocation& call, Node& node) {
  return ShowServiceStates(call, node) + ShowIncomingFiles(call, node) +
         ShowInboxReach(call, node) + ShowUndelivered(call, node);
}

int ShowSharedDrive(Invocation& call, Node& node) {
  return ShowRecordLocks(call, node) + ShowGlusterCaches(call, node);
}

std::string UnrestrictedKey(const RemoteNode& node, const std::string& sshConfig) {
  // BatchMode stops ssh from asking for a password, and ConnectTimeout limits a dead host to ten
  // seconds.
  std::vector<std::string> argv = {"ssh", "-o", "BatchMode=yes", "-o", "ConnectTimeout=10"};
  if (!sshConfig.empty()) argv.insert(argv.end(), {"-F", sshConfig});
  if (!node.port.empty()) argv.insert(argv.end(), {"-p", node.port});
  // The "--" ends ssh's own options, so a destination beginning with a dash is not read as one.
  argv.insert(argv.end(), {"--", node.Destination(), "echo", kKeyProbeMarker});
  // The marker comes back only when the far side ran the echo it was asked for; a key forced to
  // another command, or a failed login, prints no marker and gives "".
  if (OutputOf(argv).find(kKeyProbeMarker) == std::string::npos) return "";
  return "the key runs any command there; restrict it to the relay in that user's "
         "authorized_keys (restrict,command=..., docs/deploy.md)";
}

}  // namespace yav::ctl
