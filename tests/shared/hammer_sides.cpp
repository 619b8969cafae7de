#include "hammer_sides.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace yav::hammer {

namespace fs = std::filesystem;

namespace {

std::string MakePrefix(const std::string& root, const std::string& shared) {
  fs::create_directories(root + "/dosdevices");
  fs::create_directories(root + "/drive_c/Temp");
  fs::create_directories(root + "/drive_c/Agent");
  fs::create_directory_symlink("../drive_c", root + "/dosdevices/c:");
  fs::create_directory_symlink(fs::absolute(shared), root + "/dosdevices/s:");
  // Swap files stay on the computer's own drive, as "yavctl init" sets it.
  std::ofstream(root + "/drive_c/FileLoc", std::ios::binary)
      << "Temporary path=C:\\Temp\r\nWRITE interface=S:\\Inbox\\WRITE.POF\r\n";
  return root;
}

}  // namespace

Sides MakeSides(const std::string& work, const std::string& sharedA, const std::string& sharedB) {
  fs::create_directories(fs::path(sharedA) / "Hammer");
  fs::create_directories(fs::path(sharedA) / "Inbox");
  return Sides{work, sharedA, MakePrefix(work + "/a", sharedA), MakePrefix(work + "/b", sharedB)};
}

void PrintFigure(const std::string& label, const std::string& hammer, const std::string& figures) {
  std::cout << label << " | " << hammer << " | " << figures << std::endl;
}

}  // namespace yav::hammer
