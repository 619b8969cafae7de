/*
 * Builds one node's modules from NodeOptions: the drive map from the prefix, the file system over
 * it, the environment with the run path, and then each later module taking references to the ones
 * before it. Construction order is therefore fixed by the member declarations in node.h, which
 * list every dependency before its user. After the modules are wired, the logs named in the
 * options are switched on and the status registry's size guard is disabled. UnknownLogName checks
 * a log list against the same name table that StartLogs uses.
 */
#include "node.h"

#include <map>
#include <sstream>
#include <vector>

namespace yav::ctl {

// Members are initialised in their declaration order in node.h, not in the order of this list;
// clock_, random_, launcher_ and ui_ are declared before log_, so they already exist when they are
// passed to it and to the modules after it.
Node::Node(const NodeOptions& options)
    : drives_(options.prefix),
      files_(drives_),
      environment_(drives_, options.runPath),
      log_(files_, clock_, environment_),
      databank_(files_, log_, clock_, environment_),
      status_(databank_, log_, files_, clock_, environment_, launcher_, ui_),
      interfaces_(files_, log_, clock_, environment_, random_, databank_, status_),
      messaging_(databank_, interfaces_, status_, log_, environment_),
      tavo_(databank_, interfaces_, messaging_, status_, log_, files_) {
  StartLogs(options.logs);
  status_.DisableSizeGuard();
}

namespace {

// The names --log accepts, shared by UnknownLogName and StartLogs, so a name that passes the check
// always has a case below.
const std::map<std::string, LogModule> kLogNames = {
    {"databank", LogModule::kDatabank}, {"interface", LogModule::kInterfaceFile},
    {"status", LogModule::kStatus},     {"console", LogModule::kConsole},
    {"tavo", LogModule::kTavo},
};

// Empty pieces are dropped, so "databank,,tavo" or a trailing comma is accepted, and "" names no
// log at all.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> names;
  std::stringstream stream(list);
  for (std::string name; std::getline(stream, name, ',');) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace

std::string UnknownLogName(const std::string& list) {
  for (const std::string& name : SplitList(list)) {
    if (!kLogNames.count(name)) return name;
  }
  return "";
}

// map::at throws std::out_of_range on a name missing from kLogNames; main rejects such a list with
// UnknownLogName before it builds any Node. A name given twice starts its log twice.
void Node::StartLogs(const std::string& list) {
  for (const std::string& name : SplitList(list)) {
    switch (kLogNames.at(name)) {
      case LogModule::kDatabank:
        log_.StartDatabankLog(true);
        break;
      case LogModule::kInterfaceFile:
        log_.StartInterfaceFileLog(true);
        break;
      case LogModule::kStatus:
        log_.StartStatusLog(true);
        break;
      case LogModule::kConsole:
        log_.StartConsoleLog(true);
        break;
      case LogModule::kTavo:
        log_.StartTavoLog(true);
        break;
    }
  }
}

}  // namespace yav::ctl
