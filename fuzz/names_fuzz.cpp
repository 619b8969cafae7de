// The names of the databank engine's own files ("DSP.<folder>.<file>.TMP",
// the kept ".OLD<n>", ".NEW<n>" and ".REC<n>") as the engine makes them
// and as whoever lists a folder of databanks tells them apart
// (IsEngineFileName). Every name the engine makes for a databank is known
// for its own, in any letter case; no name without the "DSP." mark is, nor
// any temporary name of the interface files; and a file beside a databank
// whose name is not the engine's is never touched by the engine.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "common/text.h"
#include "fuzz_node.h"
#include "platform/cluster_path.h"
#include "sharing/temp_name.h"

using namespace yav;

namespace {

void Hold(bool ok, const char* what, const std::string& name) {
  if (ok) return;
  std::cerr << "broken: " << what << ": [" << name << "]\n";
  std::abort();
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A name from the input looked at the way a listing does.
void CheckListedName(const std::string& name) {
  const bool engine = IsEngineFileName(name);
  Hold(engine == IsEngineFileName(Upper(name)), "upper case changed the verdict", name);
  Hold(engine == IsEngineFileName(Lower(name)), "lower case changed the verdict", name);
  Hold(!engine || Upper(name.substr(0, 4)) == "DSP.", "a name without the mark was taken", name);
}

// The number of a kept file, from the input: one or more digits.
std::string NumberFrom(std::string_view text) {
  std::string digits;
  for (const char c : text.substr(0, 6))
    digits += static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
  return digits.empty() ? "1" : digits;
}

// A name a file beside a databank may have on the host: one path part.
bool UsableFileName(const std::string& name) {
  return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
         name.find_first_of("\\/") == std::string::npos && !HasControlCharacter(name) &&
         Upper(name) != "BANK";
}

// A file beside a databank that is not one of the engine's: a fresh engine
// that reads the databank (and so looks for replaced files that earlier
// runs left beside it) and then ends leaves it as it was.
void CheckNeighbourLeftAlone(fuzz::FuzzNode& node, const std::string& name) {
  if (!UsableFileName(name) || IsEngineFileName(name)) return;
  const std::string folder = node.root + "/drive_c/Banks";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  node.WriteC("Banks/bank", "K=v\r\n");
  node.WriteC("Banks/" + name, "K=late\r\n");
  {
    Databank engine(node.files, node.log, node.node.clock, node.environment);
    engine.InitDatabankAccess();
    Hold(engine.Query("C:\\Banks\\bank", "K") == "v", "the databank read wrong", name);
  }
  Hold(node.ReadC("Banks/" + name) == "K=late\r\n", "a file not the engine's was touched", name);
  Hold(node.ReadC("Banks/bank") == "K=v\r\n", "the databank changed", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static fuzz::FuzzNode node;
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  CheckListedName(text);
  CheckNeighbourLeftAlone(node, text.substr(0, text.find_first_of("\r\n")));

  // The input as a databank name: its swap file and the files kept beside
  // it are the engine's, whatever the name holds.
  const std::string databank = text.substr(0, text.find_first_of("\r\n"));
  if (Trim(databank).empty() || HasControlCharacter(databank)) return 0;
  const std::string swap = FileNameOf(node.data.AllocateSwap(databank));
  Hold(IsEngineFileName(swap), "a swap name was not known", swap);
  CheckListedName(swap);
  const std::string stem = swap.substr(0, swap.size() - 4);  // without ".TMP"
  const std::string number = NumberFrom(text);
  const std::string record = ".0badf00d-" + std::to_string(size) + "-0123456789abcdef";
  for (const std::string& kept :
       {stem + ".REC" + number, stem + record + ".OLD" + number, stem + record + ".NEW" + number}) {
    Hold(IsEngineFileName(kept), "a kept name was not known", kept);
    CheckListedName(kept);
  }
  // The interface files' temporary names share the folder at times.
  const std::string interfaceTemp = FileNameOf(node.interfaces.NewSwapFileName(databank));
  Hold(!IsEngineFileName(interfaceTemp), "an interface file's temporary name was taken",
       interfaceTemp);
  return 0;
}
