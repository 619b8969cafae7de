// The WRITE service: a request names a text file and a message, and the
// file's content becomes the message.
#include "common/text.h"
#include "host/service_pack.h"
#include "platform/cluster_path.h"

namespace yav {

namespace {

constexpr const char* kLastTask = "WRITE's last task";

}  // namespace

bool ServicePack::WriteStep() {
  if (ui_.CheckState(Check::kWrite) != 1) return false;
  const std::string message = Take("WRITE");
  if (message == "?") {
    AnswerAsker(std::string("User:YAV Quick ASCII writing service in ") + kVersionText +
                "\r\nWRITE: aFilename, aMessage");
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

void ServicePack::WriteRequest(const std::string& request) {
  m_.data.RemoveEntry(m_.data.Query("C:\\FileLoc", "ZIZU Data variables"), kLastTask);
  const std::size_t comma = request.find(',');
  std::string name = comma == std::string::npos ? "" : Upper(Trim(request.substr(0, comma)));
  std::string_view withoutTrailing = name;
  while (!withoutTrailing.empty() && withoutTrailing.back() == ' ')
    withoutTrailing.remove_suffix(1);
  if (!EndsWith(Upper(withoutTrailing), ".TXT")) name += ".txt";
  const std::string text = Trim(comma == std::string::npos ? request : request.substr(comma + 1));
  // A name without a drive is taken in the current directory, which is the
  // executable's for this agent.
  std::string path = name;
  if (!DriveLetterOf(name)) {
    const std::string directory = m_.environment.ExecutableDirectory();
    path = StartsWith(name, "\\") ? directory.substr(0, 2) + name : directory + "\\" + name;
  }
  m_.files.Overwrite(path, text + "\r\n");
  m_.data.Set(m_.data.Query("C:\\FileLoc", "ZIZU Data variables"), kLastTask, request);
}

}  // namespace yav
