// The OPEN service: this computer's list of programs, rebuilt at start-up,
// and requests to open a program with an argument.
#include "common/fixed_texts.h"
#include "common/text.h"
#include "host/fields.h"
#include "host/service_pack.h"

namespace yav {

namespace {

// Compared on the trimmed, upper-cased value, so " C:\Apps\Edit.exe " qualifies.
bool EndsWithProgramExtension(std::string_view value) {
  const std::string upper = Upper(TrimView(value));
  return EndsWith(upper, "EXE") || EndsWith(upper, "COM") || EndsWith(upper, "BAT");
}

// The first field of a file whose value part contains name followed by ".".
std::string FirstFieldNaming(FileSystem& files, const std::string& path, const std::string& name) {
  // An unreadable or missing file gives "". Fields are scanned in file order and the first whose
  // value holds name plus "." wins, compared case-insensitively as a substring: "EDIT" matches a
  // value holding "Edit.exe".
  const auto content = files.ReadAll(path);
  if (!content) return "";
  for (const std::string& field : ReadFields(*content)) {
    if (ContainsIgnoreCase(ValueOf(Trim(field)), name + ".")) return Trim(field);
  }
  return "";
}

}  // namespace

// Needs a backslash and a dot anywhere in path: "C:\APPS\Edit.Exe" gives "Edit", "EDIT.EXE" gives
// "", and "C:\A.D\README" gives "README", since the dot need not be in the last component.
std::string ServicePack::xExtractEXEName(std::string_view path) {
  const std::size_t slash = path.find_last_of('\\');
  if (slash == std::string_view::npos || path.find('.') == std::string_view::npos) return "";
  std::string_view name = path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// Each Yield lets the window repaint and events run, which may unload the agent, so ended_ is
// checked after it. registeredNames_ is cleared so each rebuild starts with no program counted.
void ServicePack::xUpdateOPEN() {
  ui_.SetCaption("Updating information...");
  Yield();
  if (ended_) return;
  registeredNames_.clear();
  const std::string localId = m_.status.GetLocalID();
  // The OPEN index gets this node's programs databank, "<run directory>\<ID>.programs", only while
  // its entry is still empty; a value set meanwhile by another program is kept.
  if (m_.data.Query(openDatabanks_, localId).empty()) {
    m_.data.SetUnlessChanged(openDatabanks_, localId, "",
                             m_.environment.ExecutableDirectory() + "\\" + localId + ".programs");
  }
  // The root databank pass takes values that end in a program extension; the STATUS pass takes
  // keys containing "path" other than this agent's own OPEN path.
  UpdatePass(kRootDatabank, false);
  UpdatePass(m_.status.StatusDatabankPath(), true);
  if (!ended_) ui_.SetCaption(kVersionText);
}

void ServicePack::UpdatePass(const std::string& databank, bool statusPass) {
  const std::string ownPath = Upper(Trim(m_.status.GetApplicationPath("OPEN")));
  for (std::int64_t n = 1; !ended_; ++n) {
    const DatabankEntry entry = m_.data.QueryByLineNumber(databank, n);
    const std::string key = Trim(entry.key);
    const std::string name = xExtractEXEName(entry.value);
    // Searches the ", "-joined names of this rebuild. An empty name is found at position 0 and so
    // never counts as fresh, which keeps entries without an extractable name out.
    const bool fresh = registeredNames_.find(name) == std::string::npos;
    const bool qualifies =
        statusPass ? ContainsIgnoreCase(key, "path") && Upper(Trim(entry.value)) != ownPath
                   : EndsWithProgramExtension(entry.value);
    if (qualifies && !key.empty() && fresh) RegisterProgram(entry.value);
    Yield();
    if (ended_) return;
    ui_.SetCaption(ui_.Caption() + ".");
    // A line with an empty key ends the pass; it never registers, because qualifying needs a
    // non-empty key.
    if (key.empty()) return;
  }
}

void ServicePack::RegisterProgram(const std::string& path) {
  const std::string localId = m_.status.GetLocalID();
  const std::string programs = m_.data.Query(openDatabanks_, localId);
  const std::string name = xExtractEXEName(path);
  const std::string address = "yav://" + localId + "/" + path;
  bool overwritten = false;
  const std::int64_t free = m_.data.FirstFreeSerial(programs, "File");
  for (std::int64_t i = 1; i < free && !ended_; ++i) {
    const std::string key = SerialKey("File", i);
    if (EqualsIgnoreCase(xExtractEXEName(m_.data.Query(programs, key)), name)) {
      m_.data.Set(programs, key, address);
      overwritten = true;
    }
    Yield();  // after every entry compared
  }
  if (ended_) return;
  if (!overwritten) m_.data.AppendSerial(programs, "File", address);
  ui_.SetCaption("Updating info: " + Trim(name));
  registeredNames_ += name + ", ";
}

bool ServicePack::OpenStep() {
  // Only state 1 runs the service. The result is true only when a request went to OpenRequest,
  // which the tick counts as busy.
  if (ui_.CheckState(Check::kOpen) != 1) return false;
  const std::string message = Take("OPEN");
  if (message.empty()) return false;
  if (message == "?") {
    ReplyOpenPrograms();
    return false;
  }
  if (Upper(message) == "EXIT") {
    Unload();
    return false;
  }
  // A request of blanks only is dropped without an answer.
  if (TrimView(message).empty()) return false;
  OpenRequest(message);
  return true;
}

void ServicePack::ReplyOpenPrograms() {
  std::string reply = std::string(texts::kOpenService) + kVersionText + "\r\n";
  const std::string programs = m_.data.Query(openDatabanks_, m_.status.GetLocalID());
  // The list ends at the first line with a blank value; a line whose program name cannot be
  // extracted is skipped without ending it.
  for (std::int64_t n = 1;; ++n) {
    const std::string value = m_.data.QueryByLineNumber(programs, n).value;
    if (Trim(value).empty()) break;
    const std::string name = Trim(xExtractEXEName(value));
    if (!name.empty()) reply += texts::kOpenProgram + name + "\r\n";
  }
  m_.messaging.Reply(texts::kToUser + reply);
}

void ServicePack::OpenRequest(const std::string& request) {
  std::string& lastSource = m_.messaging.LastSource();
  if (Trim(lastSource) == "0.0.0.0") lastSource = m_.status.GetLocalID();
  const std::string programs = m_.data.Query(openDatabanks_, Trim(lastSource));
  const std::size_t comma = request.find(',');
  // Split at the first comma: "EDIT, C:\a.txt" gives name "EDIT" and argument "C:\a.txt"; without
  // a comma the whole text is the name and the argument is "".
  const std::string name = Upper(Trim(request.substr(0, comma)));
  const std::string argument = comma == std::string::npos ? "" : Trim(request.substr(comma + 1));
  // A node with no programs databank in the OPEN index gets nothing started and no reply.
  if (programs.empty()) return;
  const std::string found = FirstFieldNaming(m_.files, m_.data.ResolveDatabankPath(programs), name);
  const std::string path = found.empty() ? "" : m_.tavo.AnalyzeURL(ValueOf(found)).Path;
  if (Trim(path).empty()) return;
  const std::string registered =
      FirstFieldNaming(m_.files, m_.data.ResolveDatabankPath(m_.status.StatusDatabankPath()), name);
  const std::string key = KeyOf(registered);
  // The STATUS key minus its last five characters is the application: "Korvane path" gives
  // "Korvane"; a key under five characters gives "".
  const std::string application = Trim(key.substr(0, key.size() >= 5 ? key.size() - 5 : 0));
  // A registered application of the cluster that already runs is not
  // started again.
  if (!registered.empty() && m_.status.IsApplicationInstalled(application) &&
      m_.status.IsApplicationRunning(application)) {
    return;
  }
  // The argument is one argument of the program, whatever it holds.
  m_.launcher.StartProgram(path, {argument}, kWindowNormal);
}

}  // namespace yav
