// One node on disk for the fuzz targets, made once per process.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/standalone_node.h"

namespace yav::fuzz {

// A node in a fresh temporary prefix, made once per process.
struct FuzzNode {
  // root is declared before node, so MakeRoot has built the tree before the node is made on it;
  // swapping the two fields would break that.
  FuzzNode() : root(MakeRoot()), node(root) {}
  ~FuzzNode() {
    std::error_code ignored;
    // The error_code overload keeps teardown from throwing.
    std::filesystem::remove_all(root, ignored);
  }
  // A copy would share one temporary directory, and the first destructor would remove it from
  // under the other.
  FuzzNode(const FuzzNode&) = delete;
  FuzzNode& operator=(const FuzzNode&) = delete;

  // The dosdevices/c: link points drive C: at root/drive_c, where FileLoc names C:\Temp. The
  // process aborts when mkdtemp fails.
  static std::string MakeRoot() {
    std::string root = (std::filesystem::temp_directory_path() / "yav-fuzz-XXXXXX").string();
    if (!mkdtemp(root.data())) std::abort();
    std::filesystem::create_directories(root + "/dosdevices");
    std::filesystem::create_directories(root + "/drive_c/Temp");
    std::filesystem::create_directory_symlink("../drive_c", root + "/dosdevices/c:");
    std::ofstream(root + "/drive_c/FileLoc", std::ios::binary) << "Temporary path=C:\\Temp\r\n";
    return root;
  }
  // Writes straight to disk, around the Databank, which is why callers clear its caches
  // afterwards.
  void WriteC(const std::string& name, const std::string& content) {
    std::ofstream(root + "/drive_c/" + name, std::ios::binary | std::ios::trunc) << content;
  }
  std::string ReadC(const std::string& name) {
    std::ifstream in(root + "/drive_c/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root;
  test::StandaloneNode node;
  // These alias members of node and stay valid only while this FuzzNode lives.
  Databank& data = node.data;
  InterfaceFiles& interfaces = node.interfaces;
  StatusRegistry& status = node.status;
  ActivityLog& log = node.log;
  PosixFileSystem& files = node.files;
  FixedEnvironment& environment = node.environment;
};

}  // namespace yav::fuzz
