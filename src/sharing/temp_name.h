// Temp names: the names of the files this program makes beside the shared
// files it changes. One generator (TempNameText) and one parser
// (ParseTempName), each the other's inverse, so that every reader of a
// folder tells these files by the same rule.
//
//   "DSP.<folder>.<file>.TMP"                  a databank's swap file: a
//                                              rewrite of it is going on
//   "DSP.<folder>.<file>.<record>.NEW<n>"      the databank's file while a
//                                              rewrite replaces it
//   "DSP.<folder>.<file>.<record>.OLD<n>"      a replaced databank file,
//                                              watched for late writes
//   "DSP.<folder>.<file>.REC<n>"               content kept for
//                                              `yavctl recover`
//   "VAZ.<inbox>[.<node>.<tag>].<n>.<r>.TMP"   an inbox moved aside (n and
//                                              r upper-case hexadecimal)
//
// <record> is "<tag>-<size>-<hash>": tag, the databank's path hashed (8
// digits); size and hash, the content already carried over from the file.
//
// Protects against: one program's file being taken for another's, or a
// databank in a listing. Costs no file-system call. Never waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yav {

struct TempName {
  enum class Kind { kSwap, kReplacing, kKept, kRecovery, kMoved };
  Kind kind = Kind::kSwap;
  // The name up to its kind's own part: "DSP.<folder>.<file>" or
  // "VAZ.<inbox>[.<node>.<tag>]".
  std::string stem;
  // n of ".NEW<n>", ".OLD<n>" and ".REC<n>"; the counter of a moved inbox.
  std::int64_t number = 0;
  std::int64_t drawn = 0;  // r of a moved inbox
  // The record of a replacing or kept file; carriedSize is -1 when its
  // name holds none.
  std::string tag;
  std::int64_t carriedSize = -1;
  std::string carriedHash;
};

// What a file name says as a temp name; none when it is not one. The fixed
// words ("DSP.", ".TMP", ".OLD", ...) are told without regard to case, as
// the drives tell names.
std::optional<TempName> ParseTempName(std::string_view name);

// The file name of a temp name, its fixed words in upper case.
std::string TempNameText(const TempName& name);

// A databank's swap stem, "DSP.<folder>.<file>".
std::string SwapStem(std::string_view folder, std::string_view file);

// The replacing or kept file of a databank at path under stem, numbered n,
// whose name tells that carried has been carried over from it.
TempName KeptTempName(TempName::Kind kind, std::string stem, const std::string& path,
                      const std::string& carried, std::int64_t n);

// The tag of a databank's kept files: its path, hashed.
std::string KeptTag(const std::string& path);

// The content already carried over from a kept file whose name is name and
// whose content is content, when its name still tells it: the file then
// holds it unchanged, with only appends after it.
std::optional<std::string> CarriedByName(std::string_view name, const std::string& content);

// Whether name is one of the databank engine's files ("DSP." ...): a folder
// of databanks (the nodes directory, say) may hold them for a while, and
// whoever lists such a folder as databanks skips them.
bool IsEngineFileName(std::string_view name);

// The start of the name of the file a node makes and removes at once to
// learn whether a folder it shares takes new files: ".zuzad-probe-<ID>".
inline constexpr std::string_view kFolderProbePrefix = ".zuzad-probe-";

// Whether name is a file this program makes for a while in a folder it
// shares, never a file of its own meaning: the engine's files, a new file's
// name before it takes its own ("<name>.~<pid>.<n>.<m>", written by the
// file system layer) and a folder's probe. A process killed at the wrong
// moment leaves them behind; listings of the nodes directory skip them.
bool IsScratchFileName(std::string_view name);

}  // namespace yav
