// File-transfer requests for the relay; uploads and downloads on this
// computer are plain copies.
#include "common/fixed_texts.h"
#include "common/text.h"
#include "platform/cluster_path.h"
#include "tavo/tavo.h"

namespace yav {

bool Tavo::IsLocal(std::string_view computer) {
  const std::string_view trimmed = TrimView(computer);
  if (trimmed == "0.0.0.0") return true;
  return !trimmed.empty() && EqualsIgnoreCase(trimmed, TrimView(status_.GetLocalID()));
}

void Tavo::ResolveAddress(std::string& computer, std::string& addressPath, int addressType) {
  // Only address type 2 is a URL to split into computer and path; other types leave both as given.
  if (addressType == 2) {
    if (Logging()) Log(texts::kAnalyzingUrl);
    // The URL is kept apart from addressPath, which the second parse overwrites.
    const std::string address = addressPath;
    computer = AnalyzeURL(address).Computer;
    addressPath = AnalyzeURL(address).Path;
  }
}

void Tavo::BeginFileRequest(const char* firstLine, std::string_view processName,
                            std::string& computer, std::string& addressPath, int addressType) {
  EnsureDirectory();
  if (Logging()) Log(firstLine);
  ResolveAddress(computer, addressPath, addressType);
  // The names are logged after the URL is split, so the log shows the resolved computer.
  if (!Logging()) return;
  Log(texts::kProcessName + std::string(processName) + "]");
  Log(texts::kTargetComputer + computer + "]");
}

void Tavo::SendFileRequest(std::string_view processName, std::string_view target,
                           const std::string& text) {
  std::string noProcess;
  SendToProcess(processName, noProcess, 0, target, text);
}

bool Tavo::RefusedNames(std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    // A control character in any one name refuses the whole request, and the refusal is logged
    // once.
    if (!HasControlCharacter(name)) continue;
    if (Logging()) Log(" Refused: a name holds a control character");
    return true;
  }
  return false;
}

void Tavo::CopyOrRequest(std::string_view processName, const std::string& computer,
                         const std::string& from, const std::string& to, std::string_view target,
                         const std::string& text, const char* verb) {
  // A line break in a name would add lines of its own to the request.
  if (RefusedNames({computer, from, to})) return;
  // A local target is copied at once; no request goes to the relay.
  if (IsLocal(computer)) {
    // Only regular files of this node's drives, never blocking.
    files_.CopyRequested(from, to);
    if (Logging()) Log(texts::kFileLocalCopy);
    return;
  }
  if (Logging()) Log(verb);
  SendFileRequest(processName, target, text);
}

void Tavo::RequestDirectory(std::string_view processName, std::string& computer, std::string& path,
                            int addressType) {
  BeginFileRequest(texts::kSupposedToList, processName, computer, path, addressType);
  if (Logging()) Log(texts::kPath + path + "]");
  if (RefusedNames({computer, path})) return;
  // Requests are lines ending in CR LF, starting with an "fteAction" line: for the path C:\A this
  // sends "fteAction Call_Directory", then "ToPath C:\A".
  SendFileRequest(processName, computer, "fteAction Call_Directory\r\nToPath " + path + "\r\n");
}

void Tavo::DeleteRemoteFile(std::string_view processName, std::string& computer, std::string& path,
                            int addressType) {
  BeginFileRequest(texts::kSupposedToDelete, processName, computer, path, addressType);
  if (Logging()) Log(texts::kPath + path + "]");
  if (RefusedNames({computer, path})) return;
  SendFileRequest(processName, computer, "fteAction Delete\r\nToPath " + path + "\r\n");
  if (Logging()) Log(texts::kDeleteRequested);
}

void Tavo::UploadFile(std::string_view processName, std::string& computer,
                      std::string_view fromPath, std::string& toPath, int addressType) {
  BeginFileRequest(texts::kSupposedToUpload, processName, computer, toPath, addressType);
  const std::string from(fromPath);
  if (Logging()) {
    Log(texts::kFromPath + from + "]");
    Log(texts::kToPath + toPath + "]");
  }
  // An upload is addressed to the target computer itself and carries FromPath and ToPath lines.
  CopyOrRequest(processName, computer, from, toPath, computer,
                "fteAction Copy\r\nFromPath " + from + "\r\nToPath " + toPath + "\r\n",
                texts::kUploading);
  if (Logging()) Log(texts::kUploadRequested);
}

void Tavo::DownloadFile(std::string_view processName, std::string& computer, std::string& fromPath,
                        int addressType, std::string_view toPath) {
  BeginFileRequest(texts::kSupposedToDownload, processName, computer, fromPath, addressType);
  const std::string to(toPath);
  if (Logging()) {
    Log(texts::kFromPath + fromPath + "]");
    Log(texts::kToPath + to + "]");
  }
  // A download goes to the "[don't]" target and names the source computer in its FromName line.
  CopyOrRequest(processName, computer, fromPath, to, "[don't]",
                "fteAction Copy\r\nFromName " + computer + "\r\nFromPath " + fromPath +
                    "\r\nToPath " + to + "\r\n",
                texts::kDownloading);
  if (Logging()) Log(texts::kDownloadRequested);
}

void Tavo::Disconnect(std::string_view name) {
  EnsureDirectory();
  // Written to a request file rather than sent to a process, after the directory has been made
  // sure of.
  WriteRequestFile("DisconnectName " + std::string(name));
  if (Logging()) Log(texts::kDisconnected + std::string(name) + "]");
}

}  // namespace yav
