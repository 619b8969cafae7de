#include "hammer_sides.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace yav::hammer {

namespace fs = std::filesystem;

namespace {

std::string MakePrefix(const std::string& root, const std::string& shared, const std::string& id) {
  fs::create_directories(root + "/dosdevices");
  fs::create_directories(root + "/drive_c/Temp");
  fs::create_directories(root + "/drive_c/Agent");
  fs::create_directory_symlink("../drive_c", root + "/dosdevices/c:");
  fs::create_directory_symlink(fs::absolute(shared), root + "/dosdevices/s:");
  // Both sides keep their swap files in one directory of the shared drive,
  // as a cluster whose nodes write the same databanks and inboxes must: the
  // swap files, the writers' record locks and the inbox journal live there,
  // and only what is shared excludes.
  std::ofstream(root + "/drive_c/FileLoc", std::ios::binary)
      << "Temporary path=S:\\Temp\r\nSTATUS=C:\\STATUS\r\n"
         "WRITE interface=S:\\Inbox\\WRITE.POF\r\nHELD interface=S:\\Inbox\\HELD.POF\r\n"
         "RACE interface=S:\\Inbox\\RACE.POF\r\n";
  std::ofstream(root + "/drive_c/STATUS", std::ios::binary) << "Local ID=" << id << "\r\n";
  return root;
}

}  // namespace

Sides MakeSides(const std::string& work, const std::string& sharedA, const std::string& sharedB) {
  fs::create_directories(fs::path(sharedA) / "Hammer");
  fs::create_directories(fs::path(sharedA) / "Inbox");
  fs::create_directories(fs::path(sharedA) / "Temp");
  return Sides{work, sharedA, MakePrefix(work + "/a", sharedA, "PCA"),
               MakePrefix(work + "/b", sharedB, "PCB")};
}

// plain_sender's lines: "entry N not opened: ERROR" or "entry N not written: ERROR".
Refusals ReadRefusals(const std::string& errorFile) {
  Refusals refusals;
  std::ifstream errors(errorFile);
  for (std::string line; std::getline(errors, line);) {
    refusals.entries.insert(std::atoi(line.c_str() + line.find(' ') + 1));
    ++refusals.byError[line.substr(line.find(": ") + 2)];
  }
  return refusals;
}

std::string Refusals::Described() const {
  std::string text;
  for (const auto& [error, times] : byError) {
    text += " (" + error + ": " + std::to_string(times) + ")";
  }
  return text;
}

void PrintFigure(const std::string& label, const std::string& hammer, const std::string& figures) {
  std::cout << label << " | " << hammer << " | " << figures << std::endl;
}

}  // namespace yav::hammer
