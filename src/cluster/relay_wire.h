// What the relay says to the far end over ssh. The far end runs our own
// program as the forced command of the relay's key; the command line the
// relay asks for arrives there in SSH_ORIGINAL_COMMAND, a line of words:
//
//   yav-relay probe                         who is there ("yav-relay node <ID>")
//   yav-relay check-send PATH               may PATH be sent from there ("ok node <ID>")
//   yav-relay check-receive PATH            may PATH be written there ("ok node <ID>")
//   yav-relay --server [--sender] -FLAGS . PATH
//                                           rsync's server side, as rsync starts it
//
// PATH is the cluster path in hexadecimal: no shell, rsync or ssh can read
// a pattern, a blank, a quote or an option into it, whatever bytes it holds.
// rsync's sender names its file by the last part of what it was given, and
// the receiving rsync takes only the name it asked for: the far end sends
// its file as "/proc/self/fd/3", so a download asks for "PATH/3".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace yav {

constexpr const char* kRelayProgram = "yav-relay";

// The descriptor the far end's sending rsync reads its file from, and the
// name it sends it under.
constexpr int kSentDescriptor = 3;
constexpr const char* kSentName = "/3";

// The answers of the checks: 0 yes, kRelayRefused no (the reason on
// standard output); anything else means the far end did not answer as the
// relay.
constexpr int kRelayRefused = 3;

std::string EncodeRelayPath(std::string_view clusterPath);
// None unless text is an even number of lower-case hex digits (not none).
std::optional<std::string> DecodeRelayPath(std::string_view text);

}  // namespace yav
