// The hammers run between the two sides, each giving its figures as text.
#pragma once

#include <string>

#include "hammer_sides.h"

namespace yav::hammer {

struct Sizes {
  int databankOpsPerWriter = 300;  // four writers, two on each side
  int messagesPerSender = 200;     // two senders on side A
  int stampChanges = 60;           // same-size changes made on side B
  int raceEntries = 12000;         // appended by one peer as fast as it can
  int takeSeconds = 60;            // the inbox's take alone, again and again
};

// Writers on both sides change their own keys of one databank on S:.
std::string DatabankRound(const Sides& sides, const std::string& self, const Sizes& sizes);
// Senders on side A (ours and a lock-free peer), the agent's Receive on side B;
// torn counts the texts taken that are no message sent and no two messages
// the senders merged in the file.
std::string MailboxRound(const Sides& sides, const std::string& self, const Sizes& sizes,
                         int& torn);
// A lock-free peer on side A holding the inbox open and writing entries
// seconds apart, the agent's Receive on side B; allArrived tells whether
// every entry arrived once.
std::string HeldInboxRound(const Sides& sides, bool& allArrived);
// A lock-free peer on side A appending as fast as it can, opening the inbox
// for each entry, while side B takes the inbox again and again; clean tells
// whether every entry arrived once and no append was refused.
std::string InboxRaceRound(const Sides& sides, const Sizes& sizes, bool& clean);
// The same with side B only moving the inbox aside, as fast as it can, for
// a while; clean as above.
std::string MoveAsideRound(const Sides& sides, const Sizes& sizes, bool& clean);
// A long-lived reader on side A, same-size changes on side B.
std::string StaleRound(const Sides& sides, const Sizes& sizes);

// The worker processes the rounds start (this program run again).
int RunDatabankWriter(int argc, char** argv);
int RunPeerSender(int argc, char** argv);

}  // namespace yav::hammer
