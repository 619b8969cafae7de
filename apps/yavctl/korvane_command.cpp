// yavctl korvane: the least of Korvane. It registers itself running in
// STATUS and posts "CD IN" and "CD OUT" to the CD support inbox; it
// unregisters when stopped. Two ways to see a CD:
//  - a drive's mapped directory, polled: "CD IN" when it becomes non-empty,
//    "CD OUT" when it empties;
//  - with --media, the mount table, watched without polling: removable
//    media mounted under the user's media directories (or --media-root)
//    become the CD drive: its letter points at the mount while it is there
//    and back at what it was when it goes.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <iostream>

#include "cluster.h"
#include "commands.h"
#include "common/text.h"
#include "platform/cluster_path.h"
#include "platform/mount_table.h"
#include "stop_signal.h"

namespace yav::ctl {

namespace {

namespace fs = std::filesystem;

constexpr int kKorvanePollMilliseconds = 100;
constexpr const char* kKorvaneUsage =
    "usage: korvane --drive D: [--once] | korvane --media [--drive D:] "
    "[--media-root DIR] [--once]";

std::string CdInbox(Node& node) {
  const std::string key = ConsoleMessaging::InboxKey("CD support", 0);
  std::string inbox = node.Data().Query(kRootDatabank, key);
  if (inbox.empty()) {
    inbox = node.Messaging().DefaultInboxPath("CD support", 0);
    node.Data().Set(kRootDatabank, key, inbox);
  }
  return inbox;
}

void Post(Node& node, const std::string& inbox, std::ostream& out, const std::string& message,
          const std::string& detail) {
  node.Interfaces().WriteEntry(inbox, message);
  Report(out, "korvane: " + message + detail);
}

// Watches the drive's mapped directory until stopped.
void WatchDirectory(Node& node, const std::string& drive, const std::string& inbox,
                    app::StopSignal& stop, Invocation& call) {
  bool inserted = false;
  for (;;) {
    const auto entries = node.Files().List(drive + "\\");
    const bool present = entries && !entries->empty();
    if (present != inserted) {
      inserted = present;
      Post(node, inbox, call.out, present ? "CD IN" : "CD OUT", "");
    }
    if (call.line.Has("once") || stop.Wait(kKorvanePollMilliseconds)) break;
  }
}

// The drive letter's entry in dosdevices: a symlink that follows the
// medium, and the target it had before, to point it back.
class DriveLetter {
 public:
  explicit DriveLetter(fs::path link) : link_(std::move(link)) {}

  // Remembers the current target. A letter that is not there yet, or that
  // still points at a medium (left so by a stand-in that was killed), is
  // made an empty drive first, so that an agent started now knows the
  // letter and it is pointed back at something that stays.
  bool Remember(const std::function<bool(const fs::path&)>& isMedium, std::ostream& err) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(link_, error);
    if (fs::is_symlink(status)) saved_ = fs::read_symlink(link_, error).string();
    if (status.type() != fs::file_type::not_found && !fs::is_symlink(status)) {
      err << "yavctl: " << link_.string()
          << " is not a symlink; korvane --media points the drive letter at each medium, so "
             "make it a symlink or remove it\n";
      return false;
    }
    if (!saved_.empty() && !isMedium(saved_)) return true;
    const fs::path empty = link_.parent_path().parent_path() / ("drive_" + Letter());
    fs::create_directories(empty, error);
    saved_ = empty.string();
    return PointAt(saved_);
  }

  // Replaces the link in one rename, so a reader never finds it missing.
  bool PointAt(const std::string& target) {
    const fs::path next = link_.string() + ".korvane";
    std::error_code error;
    fs::remove(next, error);
    fs::create_directory_symlink(target, next, error);
    if (error) return false;
    fs::rename(next, link_, error);
    return !error;
  }
  bool PointBack() { return PointAt(saved_); }

 private:
  std::string Letter() const { return link_.filename().string().substr(0, 1); }

  fs::path link_;
  std::string saved_;
};

std::string UserName() {
  const std::string fromEnvironment = app::EnvironmentVariable("USER");
  if (!fromEnvironment.empty()) return fromEnvironment;
  const passwd* entry = getpwuid(geteuid());
  return entry ? entry->pw_name : "";
}

std::vector<fs::path> MediaRoots(const CommandLine& line) {
  std::vector<std::string> roots;
  if (line.Has("media-root")) {
    roots.push_back(line.Option("media-root"));
  } else {
    roots = {"/media/" + UserName(), "/run/media/" + UserName()};
  }
  std::vector<fs::path> canonical;
  std::error_code error;
  for (const std::string& root : roots) canonical.push_back(fs::weakly_canonical(root, error));
  return canonical;
}

// A medium is a mount right inside a media root ("/media/USER/LABEL").
bool InMediaRoot(const fs::path& path, const std::vector<fs::path>& roots) {
  const fs::path parent = path.parent_path();
  for (const fs::path& root : roots) {
    if (parent == root) return true;
  }
  return false;
}

// The newest medium of the table (mounts are listed in mount order).
std::optional<Mount> NewestMedium(const std::vector<Mount>& mounts,
                                  const std::vector<fs::path>& roots) {
  std::optional<Mount> newest;
  for (const Mount& mount : mounts) {
    if (InMediaRoot(mount.mountPoint, roots)) newest = mount;
  }
  return newest;
}

bool StillMounted(const std::vector<Mount>& mounts, const Mount& medium) {
  for (const Mount& mount : mounts) {
    if (mount.id == medium.id && mount.mountPoint == medium.mountPoint) return true;
  }
  return false;
}

// Follows the mount table until stopped; the drive holds one medium at a
// time, the newest, and takes the next one still mounted when it goes.
int WatchMedia(Node& node, const std::string& drive, const std::string& inbox,
               app::StopSignal& stop, Invocation& call) {
  const std::string entry{static_cast<char>(std::tolower(static_cast<unsigned char>(drive[0]))),
                          ':'};
  DriveLetter letter(node.Drives().Prefix() + "/dosdevices/" + entry);
  const std::vector<fs::path> roots = MediaRoots(call.line);
  if (!letter.Remember([&roots](const fs::path& path) { return InMediaRoot(path, roots); },
                       call.err)) {
    return 1;
  }
  const int table = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (table < 0) {
    call.err << "yavctl: cannot read the mount table /proc/self/mountinfo\n";
    return 1;
  }
  for (const fs::path& root : roots) Report(call.out, "korvane: media under " + root.string());
  std::optional<Mount> medium;
  for (;;) {
    const std::vector<Mount> mounts = ReadMountTable();
    if (medium && !StillMounted(mounts, *medium)) {
      letter.PointBack();
      Post(node, inbox, call.out, "CD OUT", " " + medium->mountPoint);
      medium.reset();
    }
    if (!medium) {
      medium = NewestMedium(mounts, roots);
      if (medium && !letter.PointAt(medium->mountPoint)) medium.reset();
      if (medium) Post(node, inbox, call.out, "CD IN", " " + medium->mountPoint);
    }
    if (call.line.Has("once") || !WaitForMountChange(table, stop.Descriptor())) break;
  }
  close(table);
  if (medium) {
    letter.PointBack();
    Post(node, inbox, call.out, "CD OUT", " " + medium->mountPoint);
  }
  return 0;
}

}  // namespace

int RunKorvane(Invocation& call) {
  const bool media = call.line.Has("media");
  const std::string drive = Trim(call.line.Option("drive", media ? "D:" : ""));
  if (!call.line.positional.empty() || !DriveLetterOf(drive) || drive.size() != 2) {
    return UsageError(call, kKorvaneUsage);
  }
  app::StopSignal stop;  // before anything is registered, so a stop always unregisters
  Node node(call.node);
  int status = 0;
  if (!HaveNode(call, node, status)) return status;
  StartNode(node);
  if (!media && !node.Drives().DriveRoot(drive[0])) {
    return Failure(
        call, "drive " + drive + " is not mapped in " + node.Drives().Prefix() + "/dosdevices");
  }
  node.Status().RegisterApplication("Korvane");
  const std::string inbox = CdInbox(node);
  Report(call.out, "korvane: watching " + drive + " for " + node.Status().GetLocalID());
  if (media) {
    status = WatchMedia(node, drive, inbox, stop, call);
  } else {
    WatchDirectory(node, drive, inbox, stop, call);
  }
  node.Status().UnregisterApplication("Korvane");
  return status;
}

}  // namespace yav::ctl
