// shared_hammers: runs the databank, mailbox and stale-reader hammers
// between two directories that stand for one shared drive seen from two
// computers (two client mounts of one network volume, or one local
// directory twice), and prints one line of figures per hammer. Exits with
// status 1 when a peer holding an inbox open lost an entry, when a peer
// appending while the inbox was taken lost one or had an append refused,
// or when a text was taken torn (neither a message sent nor two that the
// senders merged).
//
//   shared_hammers LABEL DIR_A DIR_B [--quick] [--mailbox-only | --race-only]
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "rounds.h"

namespace {

std::string SelfPath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace yav::hammer;
  if (argc >= 2 && std::strcmp(argv[1], "databank-writer") == 0)
    return RunDatabankWriter(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "peer-sender") == 0) return RunPeerSender(argc, argv);
  if (argc < 4) {
    std::cerr
        << "usage: shared_hammers LABEL DIR_A DIR_B [--quick] [--mailbox-only | --race-only]\n";
    return 2;
  }
  Sizes sizes;
  std::string only;  // "mailbox" or "race": that hammer alone
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      sizes = Sizes{60, 40, 15, 3000, 30};
    } else if (std::strcmp(argv[i], "--mailbox-only") == 0) {
      only = "mailbox";
    } else if (std::strcmp(argv[i], "--race-only") == 0) {
      only = "race";
    } else {
      std::cerr << "shared_hammers: unknown option " << argv[i] << "\n";
      return 2;
    }
  }
  char pattern[] = "/tmp/yav-hammers.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const Sides sides = MakeSides(pattern, argv[2], argv[3]);
  const std::string self = SelfPath();
  const std::string label = argv[1];
  const bool all = only.empty();
  if (all) PrintFigure(label, "databank", DatabankRound(sides, self, sizes));
  int torn = 0;
  if (all || only == "mailbox") {
    PrintFigure(label, "mailbox", MailboxRound(sides, self, sizes, torn));
  }
  bool heldArrived = true;
  if (all) {
    PrintFigure(label, "stale reader", StaleRound(sides, sizes));
    PrintFigure(label, "inbox held open by a peer", HeldInboxRound(sides, heldArrived));
  }
  bool raceClean = true;
  if (all || only == "race") {
    PrintFigure(label, "inbox taken while a peer appends", InboxRaceRound(sides, sizes, raceClean));
    bool takesClean = true;
    PrintFigure(label, "inbox moved aside while a peer appends",
                MoveAsideRound(sides, sizes, takesClean));
    raceClean = raceClean && takesClean;
  }
  std::error_code error;
  std::filesystem::remove_all(pattern, error);
  if (!heldArrived) std::cerr << label << ": entries of a peer holding the inbox open were lost\n";
  if (torn > 0) std::cerr << label << ": " << torn << " texts were taken torn\n";
  if (!raceClean)
    std::cerr << label << ": a peer appending while the inbox was taken lost entries\n";
  return heldArrived && torn == 0 && raceClean ? 0 : 1;
}
