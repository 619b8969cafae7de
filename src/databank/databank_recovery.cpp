// Files kept for `yavctl recover`: content the engine cannot carry safely
// (an expired swap file, a replaced file changed where nothing tells what
// it held before) is renamed "<stem>.REC<n>" rather than deleted.
#include "common/fixed_texts.h"
#include "databank/databank.h"
#include "sharing/temp_name.h"

namespace yav {

namespace {

constexpr int kRecoveryNames = 1000;

}  // namespace

void Databank::KeepForRecovery(const std::string& file, const std::string& stem) {
  TempName name;
  name.kind = TempName::Kind::kRecovery;
  name.stem = stem;
  for (int n = 1; n <= kRecoveryNames; ++n) {
    name.number = n;
    const std::string recovery = TempNameText(name);
    if (files_.Exists(recovery)) continue;
    if (files_.Rename(file, recovery)) {
      if (LogEnabled()) {
        Log(texts::kSwapConflict + file + "] Previous content kept in [" + recovery + "]");
      }
      return;
    }
    if (!files_.Exists(file)) return;  // its owner finished after all
  }
  files_.Remove(file);
}

}  // namespace yav
