// The WRITE service: a request names a text file and a message, and the
// file's content becomes the message.
#include "common/fixed_texts.h"
#include "common/text.h"
#include "host/service_pack.h"
#include "platform/cluster_path.h"
#include "platform/path_confinement.h"

namespace yav {

namespace {

constexpr const char* kLastTask = "WRITE's last task";
// The settings key that may lower or raise the size limit of written files.
constexpr const char* kWriteLimitKey = "WRITE size limit";

}  // namespace

bool ServicePack::WriteStep() {
  if (ui_.CheckState(Check::kWrite) != 1) return false;
  const std::string message = Take("WRITE");
  if (message == "?") {
    AnswerAsker(std::string(texts::kToUser) + texts::kWriteService + kVersionText + "\r\n" +
                texts::kWriteRequests);
    return false;
  }
  if (Upper(message) == "EXIT") {
    Unload();
    return false;
  }
  if (message.empty()) return false;
  WriteRequest(message);
  return true;
}

std::string ServicePack::RequestedPath(const std::string& name) {
  if (HasControlCharacter(name)) return "";
  if (DriveLetterOf(name)) return name;
  if (StartsWith(name, "\\\\")) return "";  // a UNC path is outside the node
  const std::string directory = m_.environment.CurrentDirectory();
  if (directory.empty()) return "";  // the current directory is outside the node
  return StartsWith(name, "\\") ? directory.substr(0, 2) + name : directory + "\\" + name;
}

std::size_t ServicePack::WriteSizeLimit() {
  const std::int64_t limit = LenientNumber(m_.data.Query(settingsDatabank_, kWriteLimitKey));
  return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultWriteLimit;
}

void ServicePack::WriteRequest(const std::string& request) {
  const std::size_t comma = request.find(',');
  std::string name = comma == std::string::npos ? "" : Upper(Trim(request.substr(0, comma)));
  std::string_view withoutTrailing = name;
  while (!withoutTrailing.empty() && withoutTrailing.back() == ' ')
    withoutTrailing.remove_suffix(1);
  if (!EndsWith(Upper(withoutTrailing), ".TXT")) name += ".txt";
  const std::string text = Trim(comma == std::string::npos ? request : request.substr(comma + 1));
  // A refused request changes nothing, not even the last task.
  const std::string path = RequestedPath(name);
  const std::string from = " from " + m_.messaging.LastSource();
  if (path.empty()) {
    ui_.Notice("WRITE request" + from + " refused: the file name leads outside the node");
    return;
  }
  if (path.size() > kLongestClusterPath) {
    ui_.Notice("WRITE request" + from + " refused: a file name of " + std::to_string(path.size()) +
               " bytes, more than the limit of " + std::to_string(kLongestClusterPath));
    return;
  }
  const std::size_t limit = WriteSizeLimit();
  if (text.size() + 2 > limit) {
    ui_.Notice("WRITE request" + from + " refused: " + std::to_string(text.size() + 2) +
               " bytes for " + path + ", more than the limit of " + std::to_string(limit));
    return;
  }
  m_.files.OverwriteRequested(path, text + "\r\n");
  // The last task is set in one write: inscribed in place when it fits the
  // room of the one before, else one rewrite. Removing it first would
  // rewrite the databank, and take the cluster's swap name, every time.
  m_.data.Set(m_.data.Query(kRootDatabank, "ZIZU Data variables"), kLastTask, request);
}

}  // namespace yav
