// File-transfer requests for the relay; uploads and downloads on this
// computer are plain copies.
#include "common/text.h"
#include "tavo/tavo.h"

namespace yav {

bool Tavo::IsLocal(std::string_view computer) {
  const std::string_view trimmed = TrimView(computer);
  if (trimmed == "0.0.0.0") return true;
  return !trimmed.empty() && EqualsIgnoreCase(trimmed, TrimView(status_.GetLocalID()));
}

void Tavo::ResolveAddress(std::string& computer, std::string& addressPath, int addressType) {
  if (addressType == 2) {
    if (Logging()) Log(" Analizing provided URL");
    const std::string address = addressPath;
    computer = AnalyzeURL(address).Computer;
    addressPath = AnalyzeURL(address).Path;
  }
}

void Tavo::RequestDirectory(std::string_view processName, std::string& computer, std::string& path,
                            int addressType) {
  EnsureDirectory();
  if (Logging()) Log("Supposed to recieve directory list");
  ResolveAddress(computer, path, addressType);
  if (Logging()) {
    Log(" ProcessName = [" + std::string(processName) + "]");
    Log(" TargetComputer = [" + computer + "]");
    Log(" Path = [" + path + "]");
  }
  std::string noProcess;
  SendToProcess(processName, noProcess, 0, computer,
                "fteAction Call_Directory\r\nToPath " + path + "\r\n");
}

void Tavo::DeleteRemoteFile(std::string_view processName, std::string& computer, std::string& path,
                            int addressType) {
  EnsureDirectory();
  if (Logging()) Log("Supposed to delete");
  ResolveAddress(computer, path, addressType);
  if (Logging()) {
    Log(" ProcessName = [" + std::string(processName) + "]");
    Log(" TargetComputer = [" + computer + "]");
    Log(" Path = [" + path + "]");
  }
  std::string noProcess;
  SendToProcess(processName, noProcess, 0, computer, "fteAction Delete\r\nToPath " + path + "\r\n");
  if (Logging()) Log(" Delete requesting complete");
}

void Tavo::UploadFile(std::string_view processName, std::string& computer,
                      std::string_view fromPath, std::string& toPath, int addressType) {
  EnsureDirectory();
  if (Logging()) Log("Supposed to upload");
  ResolveAddress(computer, toPath, addressType);
  if (Logging()) {
    Log(" ProcessName = [" + std::string(processName) + "]");
    Log(" TargetComputer = [" + computer + "]");
    Log(" FromPath = [" + std::string(fromPath) + "]");
    Log(" ToPath = [" + toPath + "]");
  }
  if (IsLocal(computer)) {
    files_.Copy(std::string(fromPath), toPath);
    if (Logging()) Log(" File local, doing filecopy");
  } else {
    if (Logging()) Log(" Uploading");
    std::string noProcess;
    SendToProcess(
        processName, noProcess, 0, computer,
        "fteAction Copy\r\nFromPath " + std::string(fromPath) + "\r\nToPath " + toPath + "\r\n");
  }
  if (Logging()) Log(" Upload requesting complete");
}

void Tavo::DownloadFile(std::string_view processName, std::string& computer, std::string& fromPath,
                        int addressType, std::string_view toPath) {
  EnsureDirectory();
  if (Logging()) Log("Supposed to download");
  ResolveAddress(computer, fromPath, addressType);
  if (Logging()) {
    Log(" ProcessName = [" + std::string(processName) + "]");
    Log(" TargetComputer = [" + computer + "]");
    Log(" FromPath = [" + fromPath + "]");
    Log(" ToPath = [" + std::string(toPath) + "]");
  }
  if (IsLocal(computer)) {
    files_.Copy(fromPath, std::string(toPath));
    if (Logging()) Log(" File local, doing filecopy");
  } else {
    if (Logging()) Log(" Downloading");
    std::string noProcess;
    SendToProcess(processName, noProcess, 0, "[don't]",
                  "fteAction Copy\r\nFromName " + computer + "\r\nFromPath " + fromPath +
                      "\r\nToPath " + std::string(toPath) + "\r\n");
  }
  if (Logging()) Log(" Download requesting complete");
}

void Tavo::Disconnect(std::string_view name) {
  EnsureDirectory();
  WriteRequestFile("DisconnectName " + std::string(name));
  if (Logging()) Log("Disconected [" + std::string(name) + "]");
}

}  // namespace yav
