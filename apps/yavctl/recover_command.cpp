// yavctl recover: the recovery files in the temporary directory. A rewrite
// whose writer died leaves the databank's previous content in its swap
// file; the next writer moves that file aside as "DSP.<folder>.<file>.REC<n>"
// instead of deleting it. These commands list such files, put their entries
// back into their databanks, or delete them.
#include <algorithm>
#include <iostream>
#include <optional>

#include "commands.h"
#include "common/lines.h"
#include "common/text.h"
#include "databank/databank_line.h"
#include "platform/cluster_path.h"
#include "sharing/temp_name.h"

namespace yav::ctl {

namespace {

constexpr const char* kRecoverForms = "recover list | recover merge [FILE DB] | recover clear";

struct Recovery {
  std::string path;      // cluster path of the recovery file
  std::string stem;      // "DSP.<folder>.<file>", the swap name it had
  std::string databank;  // where it belongs; "" when no known databank has its name
};

// The stem of a recovery file name, or nothing when the name is not one.
std::optional<std::string> RecoveryStem(const std::string& name) {
  const auto parsed = ParseTempName(name);
  if (!parsed || parsed->kind != TempName::Kind::kRecovery) return std::nullopt;
  return parsed->stem;
}

// The swap name of a databank without its ".TMP": the folder that holds it
// ("Root" at a drive's root) and its file name.
std::string DatabankSwapStem(Databank& data, const std::string& databank) {
  std::string folder = FileNameOf(DirectoryOf(databank));
  if (folder.empty()) folder = "Root";
  return yav::SwapStem(folder, FileNameOf(data.ResolveDatabankPath(databank)));
}

// The databanks this node knows: the root databank, every path it names,
// and every programs databank of the OPEN index.
std::vector<std::string> KnownDatabanks(Databank& data) {
  std::vector<std::string> known{kRootDatabank};
  const auto addValues = [&](const std::string& databank) {
    const std::int64_t lines = data.LineCount(databank);
    for (std::int64_t n = 1; n <= lines; ++n) {
      const std::string value = data.QueryByLineNumber(databank, n).value;
      if (DriveLetterOf(value) && !EndsWith(value, "\\")) known.push_back(value);
    }
  };
  addValues(kRootDatabank);
  const std::string openIndex = data.Query(kRootDatabank, "OPEN databanks");
  if (!openIndex.empty()) addValues(openIndex);
  return known;
}

std::vector<Recovery> FindRecoveries(Node& node) {
  std::vector<Recovery> found;
  const std::string directory = node.Data().DatabankTempDirectory();
  const auto entries = node.Files().List(directory + "\\");
  if (!entries) return found;
  const std::vector<std::string> known = KnownDatabanks(node.Data());
  for (const DirectoryEntry& entry : *entries) {
    const auto stem = RecoveryStem(entry.name);
    if (!entry.isFile || !stem) continue;
    Recovery recovery{directory + "\\" + entry.name, *stem, ""};
    for (const std::string& databank : known) {
      if (EqualsIgnoreCase(DatabankSwapStem(node.Data(), databank), *stem)) {
        recovery.databank = databank;
        break;
      }
    }
    found.push_back(std::move(recovery));
  }
  std::sort(found.begin(), found.end(),
            [](const Recovery& a, const Recovery& b) { return a.path < b.path; });
  return found;
}

int List(Invocation& call, Node& node) {
  for (const Recovery& recovery : FindRecoveries(node)) {
    call.out << recovery.path << "\t" << recovery.databank << "\n";
  }
  return 0;
}

// Puts back every entry of the recovery file whose key the databank lacks;
// keys it holds keep their (newer) value. The file goes once all is back.
bool Merge(Invocation& call, Node& node, const std::string& file, const std::string& databank) {
  Databank& data = node.Data();
  const auto content = node.Files().ReadAll(file);
  if (!content) {
    call.err << "yavctl: " << file << ": cannot be read\n";
    return false;
  }
  int restored = 0, present = 0;
  bool complete = true;
  ForEachLine(*content, [&](LineRef line) {
    const std::string key = KeyOf(line.text), value = ValueOf(line.text);
    if (!IsEntryLine(line.text) || key.empty() || value.empty()) return true;
    if (!data.Query(databank, key).empty()) {
      ++present;
      return true;
    }
    data.Set(databank, key, value);
    if (data.Query(databank, key).empty()) complete = false;
    ++restored;
    return true;
  });
  call.out << file << " -> " << databank << ": " << restored << " restored, " << present
           << " already there\n";
  if (!complete) {
    call.err << "yavctl: " << databank << ": not every entry could be written; " << file
             << " is kept\n";
    return false;
  }
  node.Files().Remove(file);
  return true;
}

// A databank on the node's own C: whose recovery file lies in a temporary
// directory elsewhere (the cluster's shared S:\Temp): every node has a
// databank of that name, and the file may be another node's.
bool MayBeAnotherNodes(Node& node, const Recovery& recovery) {
  const auto drive = DriveLetterOf(recovery.databank);
  return drive == 'C' && DriveLetterOf(node.Data().DatabankTempDirectory()) != drive;
}

int MergeAll(Invocation& call, Node& node) {
  bool all = true;
  for (const Recovery& recovery : FindRecoveries(node)) {
    if (recovery.databank.empty()) {
      call.err << "yavctl: " << recovery.path << ": no known databank is named "
               << recovery.stem.substr(4) << "; merge it with: recover merge FILE DB\n";
      all = false;
      continue;
    }
    if (MayBeAnotherNodes(node, recovery)) {
      call.err << "yavctl: " << recovery.path << " may be another node's: every node of the "
               << "cluster has a " << recovery.databank << "; if it is this node's, merge it "
               << "with: recover merge " << recovery.path << " " << recovery.databank << "\n";
      all = false;
      continue;
    }
    all = Merge(call, node, recovery.path, recovery.databank) && all;
  }
  return all ? 0 : 1;
}

int Clear(Invocation& call, Node& node) {
  bool all = true;
  for (const Recovery& recovery : FindRecoveries(node)) {
    if (node.Files().Remove(recovery.path)) {
      call.out << "removed " << recovery.path << "\n";
    } else {
      call.err << "yavctl: " << recovery.path << ": cannot be removed\n";
      all = false;
    }
  }
  return all ? 0 : 1;
}

}  // namespace

int RunRecover(Invocation& call) {
  auto& args = call.line.positional;
  if (args.empty()) return UsageError(call, std::string("usage: ") + kRecoverForms);
  const std::string sub = args.front();
  args.erase(args.begin());
  const bool merge = sub == "merge";
  if ((sub != "list" && sub != "clear" && !merge) ||
      (merge && args.size() != 0 && args.size() != 2) || (!merge && !args.empty())) {
    return UsageError(call, std::string("usage: ") + kRecoverForms);
  }
  Node node(call.node);
  node.Data().InitDatabankAccess();
  if (sub == "list") return List(call, node);
  if (sub == "clear") return Clear(call, node);
  if (args.empty()) return MergeAll(call, node);
  return Merge(call, node, args[0], args[1]) ? 0 : 1;
}

}  // namespace yav::ctl
