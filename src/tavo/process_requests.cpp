// Requests to processes: numbered request files with up to three
// addressing lines (target computer, sender's inbox, target process).
#include "common/fixed_texts.h"
#include "common/text.h"
#include "tavo/tavo.h"

namespace yav {

namespace {

constexpr int kNumberAttempts = 1000;

}  // namespace

void Tavo::WriteRequestFile(std::string_view body) {
  if (TrimView(directory_).empty()) {
    // No relay has registered a directory: a request written anyway would
    // reach no one and could merge with the next one.
    if (Logging()) Log(" No TAVO interface directory registered; request not written");
    return;
  }
  // Each request gets a file of its own, created whole: a number taken by
  // another writer at the same moment is skipped, and the relay never finds
  // a request file half written.
  for (int attempt = 0; attempt < kNumberAttempts; ++attempt) {
    const std::string name = data_.NextFreeName(directory_);
    if (interfaces_.CreateEntryFile(name, body)) return;
    if (!files_.Exists(name)) return;  // the directory cannot take files
  }
}

std::string Tavo::TargetLine(std::string_view targetComputer) {
  std::string lower(targetComputer);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (lower == "[don't]" || lower == "[don't!]") {
    if (Logging()) Log(texts::kToNameExcluded);
    return "";
  }
  if (targetComputer.empty()) {
    if (Logging()) Log(texts::kToNameLastSource);
    return "ToName " + lastReceiveSource_ + "\r\n";
  }
  if (Logging())
    Log(std::string(texts::kToNameSet) + "ToName " + std::string(targetComputer) + "]");
  return "ToName " + std::string(targetComputer) + "\r\n";
}

void Tavo::MakeProcessLine(std::string& toProcess, int toProcessType) {
  switch (toProcessType) {
    case 0:
      toProcess.clear();
      if (Logging()) Log(texts::kToProcessExcluded);
      return;
    case 1:
      toProcess = "ToFileLoc " + toProcess + " interface\r\n";
      if (Logging()) Log(texts::kToProcessFileLoc + toProcess + "]");
      return;
    case 2:
      toProcess = "ToProcess " + toProcess + "\r\n";
      if (Logging()) Log(texts::kToProcessTavo + toProcess + "]");
      return;
    default:
      toProcess += "\r\n";
      if (Logging()) Log(texts::kToProcessLeftAlone);
  }
}

std::string Tavo::SourceLine(std::string_view processName) {
  if (processName.empty()) {
    if (Logging()) Log(texts::kSourceProcessExcluded);
    return "";
  }
  const std::string line = "FromFileLoc \"" + std::string(processName) + " interface\"";
  if (Logging()) Log(texts::kSourceProcessSet + line + "]");
  return line + "\r\n";
}

void Tavo::SendToProcess(std::string_view processName, std::string& toProcess, int toProcessType,
                         std::string_view targetComputer, std::string_view text) {
  EnsureDirectory();
  if (Logging()) {
    Log(texts::kSupposedToSend + std::string(text) + "]");
    Log(texts::kProcessName + std::string(processName) + "]");
    Log(texts::kToProcess + toProcess + "]");
    Log(texts::kToProcessType + std::to_string(toProcessType) + "]");
    Log(texts::kTargetComputer + std::string(targetComputer) + "]");
  }
  // Decided in the order target, process, source; written target, source, process.
  const std::string target = TargetLine(targetComputer);
  MakeProcessLine(toProcess, toProcessType);
  const std::string source = SourceLine(processName);
  WriteRequestFile(target + source + toProcess + std::string(text) + "\r\n");
  if (Logging()) Log(texts::kTextSent);
}

void Tavo::SendText(std::string_view processName, std::string& toProcess, int toProcessType,
                    std::string_view targetComputer, std::string_view text) {
  EnsureDirectory();
  const std::string quoted = "\"\"" + std::string(text);
  SendToProcess(processName, toProcess, toProcessType, targetComputer, quoted);
  if (!Logging()) return;
  Log(texts::kSentText + quoted + "]");
  Log(texts::kProcessName + std::string(processName) + "]");
  Log(texts::kToProcess + toProcess + "]");
  Log(texts::kToProcessType + std::to_string(toProcessType) + "]");
  Log(texts::kTargetComputer + std::string(targetComputer) + "]");
}

void Tavo::DisplayText(std::string_view computer, std::string_view text) {
  EnsureDirectory();
  std::string noProcess;
  SendToProcess("", noProcess, 0, computer, text);
  if (Logging())
    Log(texts::kDisplaying + std::string(text) + "] on [" + std::string(computer) + "]");
}

}  // namespace yav
