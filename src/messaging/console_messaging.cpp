#include "messaging/console_messaging.h"

#include "common/fixed_texts.h"
#include "common/text.h"
#include "messaging/computer_name.h"

namespace yav {

namespace {

std::string_view KindWord(int appType) {
  if (appType == 0) return "interface";
  if (appType == 1) return "outbox";
  return "";
}

std::string OutgoingMessage(std::string_view toComputer, std::string_view text) {
  if (toComputer.empty() || toComputer == "0.0.0.0") return "DO " + std::string(text);
  return "SENDTO [" + std::string(toComputer) + "] " + std::string(text);
}

}  // namespace

std::string ConsoleMessaging::InboxKey(std::string_view appName, int appType) {
  return std::string(appName) + " " + std::string(KindWord(appType));
}

std::string ConsoleMessaging::DefaultInboxPath(std::string_view appName, int appType) const {
  return environment_.ExecutableDirectory() + "\\" + Trim(appName) + "." +
         std::string(KindWord(appType)) + ".POF";
}

std::string ConsoleMessaging::Receive(std::string_view appName, int appType) {
  const std::string key = InboxKey(appName, appType);
  const std::string path = data_.Query(kRootDatabank, key);
  receiveFailed_ = false;
  if (path.empty()) {
    // The default inbox is registered only where the key is truly absent:
    // a read of the root databank that failed is no absence.
    receiveFailed_ =
        !data_.SetUnlessChanged(kRootDatabank, key, "", DefaultInboxPath(appName, appType));
    return "";
  }
  // The inbox is taken into its journal and its entries are given out one
  // at a time; an entry counts as done once the next one is taken or the
  // caller finishes it (FinishEntries), so a request in flight when the
  // program dies comes again, and none is ever lost. An entry without text
  // (a header alone) is passed over once it is whole.
  const std::string entry = interfaces_.TakeEntry(path, Settings());
  receiveFailed_ = interfaces_.TakeFailed();
  if (entry.empty()) return "";
  std::string text = entry;
  if (!ContainsIgnoreCase(entry, "SET SOURCE")) {
    lastSource_ = "0.0.0.0";
  } else {
    SourcedText split = interfaces_.SplitSource(entry);
    lastSource_ = split.Source;
    text = std::move(split.Text);
  }
  if (TrimView(text) == "!") {
    std::string source;
    Send(source, lastSource_, texts::kPresent);
    text.clear();
  }
  if (Logging()) {
    Log("Recieved [" + text + "]");
    Log(" Source = " + lastSource_);
    Log(" AppName = " + std::string(appName));
    Log(" AppType = " + std::to_string(appType));
  }
  return text;
}

bool ConsoleMessaging::Send(std::string& source, std::string_view toComputer,
                            std::string_view text) {
  if (source.empty()) source = "0.0.0.0";
  // A name that would move the form's delimiters is refused, not sent: its
  // answer would reach another service or node than the one named.
  if (!IsComputerName(source) || !IsComputerName(toComputer)) {
    if (Logging()) Log("Refused to send: a computer name holds a control character, [ or ]");
    return false;
  }
  const std::string input = data_.Query(kRootDatabank, "ZIZU PO Input");
  const std::string message = OutgoingMessage(toComputer, text);
  const std::string entry = interfaces_.AddSource(source, message);
  const bool written = interfaces_.WriteEntry(input, entry);
  if (!Logging()) return written;
  Log(texts::kSent + entry + texts::kSentTo + input + "]");
  Log(" SourceComputer = " + source);
  Log(" ToComputer = " + std::string(toComputer));
  Log(" Text = " + std::string(text));
  return written;
}

const JournalSettings& ConsoleMessaging::Settings() {
  if (settingsRead_) return settings_;
  settingsRead_ = true;
  const std::int64_t limit = LenientNumber(data_.Query(kRootDatabank, "Message size limit"));
  if (limit > 0) settings_.messageLimit = limit;
  return settings_;
}

void ConsoleMessaging::Reply(std::string_view text) {
  std::string source = status_.GetLocalID();
  const std::string to = lastSource_;
  Send(source, to, text);
}

void ConsoleMessaging::SendToApplication(std::string& computer, std::string_view appName,
                                         std::string_view text) {
  if (TrimView(computer).empty()) computer = status_.GetLocalID();
  if (TrimView(computer) == "0.0.0.0") computer = status_.GetLocalID();
  const bool local = EqualsIgnoreCase(TrimView(computer), TrimView(status_.GetLocalID()));
  if (local && !status_.IsApplicationRunning(appName)) return;
  std::string source = status_.GetLocalID();
  Send(source, computer, Trim(appName) + ":" + std::string(text));
}

std::string ControlCommandText(int command, std::string_view appName, std::string_view parameter) {
  const std::string value(parameter);
  switch (command) {
    case 1:
      return texts::kShellIp + value;
    case 2:
      return texts::kShellSynchronize;
    case 3:
      return texts::kShellSendId;
    case 4:
      return texts::kShellSendIdList;
    case 5:
      return texts::kShellId + value;
    case 6:
      return texts::kShellRemove + value;
    case 7:
      return texts::kShellStatus + value;
    case 8:
      return texts::kShellReturn + std::string(appName) + texts::kShellEchoReply;
    case 9:
      return texts::kShellPlug + value;
    default:
      return "";
  }
}

void ConsoleMessaging::SendControlCommand(std::string_view appName, std::string& sourceComputer,
                                          int command, std::string_view parameter) {
  const std::string output = ControlCommandText(command, appName, parameter);
  Send(sourceComputer, "0.0.0.0", output);
  if (!Logging()) return;
  Log("Converted control command; output = [" + output + "]");
  Log("AppName = " + std::string(appName));
  Log("SourceComputer = " + sourceComputer);
  Log("Command = " + std::to_string(command));
  Log("Parameter = " + std::string(parameter));
}

}  // namespace yav
