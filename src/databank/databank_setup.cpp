// Setting the engine up and down: the temporary directory agreed with the
// cluster, databanks made and deleted, the engine's own clock, and the end
// of an engine, which looks once more at the replaced files it watches.
#include "common/fixed_texts.h"
#include "common/text.h"
#include "databank/databank.h"

namespace yav {

namespace {

constexpr const char* kTemporaryPathKey = "Temporary path";

}  // namespace

std::string Databank::AgreedTemporaryDirectory() {
  std::string chosen;
  for (const char* variable : {"YAV", "TEMP", "TMP"}) {
    const std::string value = environment_.Variable(variable);
    if (!value.empty()) chosen = environment_.ToClusterPath(value);
    if (!chosen.empty()) break;
  }
  if (chosen.empty()) chosen = environment_.ExecutableDirectory();
  // Before set-up there is no swap directory, yet the lookup drops an empty
  // "Temporary path=" entry through a swap file: it lies in the directory
  // about to be chosen.
  const bool settingUp = tempDirectory_.empty();
  if (settingUp) tempDirectory_ = chosen;
  const std::string agreed = Query(kRootDatabank, kTemporaryPathKey);
  if (settingUp) tempDirectory_.clear();
  if (!agreed.empty()) return agreed;
  // The default is stored only where the key is truly absent: a read that
  // failed is no absence. Then the entry that stands is read again; where
  // the root databank cannot be read at all, this run makes do with chosen.
  if (SetUnlessChanged(kRootDatabank, kTemporaryPathKey, "", chosen)) return chosen;
  const std::string stands = Query(kRootDatabank, kTemporaryPathKey);
  return stands.empty() ? chosen : stands;
}

void Databank::InitDatabankAccess() {
  tempDirectory_ = AgreedTemporaryDirectory();
  runPath_ = environment_.ExecutableDirectory();
  if (!LogEnabled()) return;
  Log(texts::kDatabankAccessReady + tempDirectory_ + texts::kRunPathBetween + runPath_ + "]");
  Log("   ");
}

void Databank::CreateDatabank(std::string_view rawName) {
  const std::string name = Trim(rawName);
  const std::string path = ResolveDatabankPath(name);
  if (path.empty()) return;
  const auto stat = files_.Stat(path);
  if (!stat) {
    const LocalTime now = clock_.Now();
    files_.CreateNew(
        path, "INTERNAL FLAG = EXISTS!\r\nTDS = " + TimeText(now) + " " + DateText(now) + "\r\n");
    return;
  }
  if (!stat->isFile) return;
  if (Query(name, "TDS").empty()) {
    const LocalTime modified = LocalTimeOfEpoch(stat->modifiedSeconds);
    Set(name, "TDS", DateText(modified) + " " + TimeText(modified));
  }
  if (Query(name, "INTERNAL FLAG") != "EXISTS!") Set(name, "INTERNAL FLAG", "EXISTS!");
}

void Databank::DeleteDatabank(std::string_view rawName) {
  const std::string name = Trim(rawName);
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || !files_.IsFile(path)) return;
  if (Upper(Trim(Query(name, "Unreal delete"))) == "YES") {
    Set(name, "INTERNAL FLAG", "DELETED!");
    return;
  }
  files_.Remove(path);
}

Databank::~Databank() {
  LookAtReplacedFiles(false);
  LookAtReplacedFiles(true);
}

double Databank::EngineSeconds() {
  return forward_.Read(clock_);
}

}  // namespace yav
