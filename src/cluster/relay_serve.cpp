/*
 * Decides what a command given to this node may do, then does it. PlanRelayServe accepts only the
 * relay's own forms. "probe" is answered with the node ID. "check-send" or "check-receive" with an
 * encoded path is answered once the path opens beneath its drive. rsync's "--server" form is
 * accepted only with the flag word the relay uses. For rsync, the path is opened here and rsync is
 * given only a /proc path to that descriptor. RunRelayServeStep writes the answer and the problem,
 * then either returns the status or execs rsync with the kept descriptor made inheritable.
 */
#include "cluster/relay_serve.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>

#include "cluster/relay_wire.h"

namespace yav {

namespace {

constexpr int kNotARelayCommand = 2;
constexpr int kCannotStartRsync = 127;

// Splits on single blanks only. Runs of blanks give no empty words, and tabs stay inside words.
// Example: "a  b " gives {"a", "b"}. The "<=" lets an empty command end after one pass with no
// words.
std::vector<std::string> Words(std::string_view command) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= command.size()) {
    const std::size_t blank = std::min(command.find(' ', start), command.size());
    if (blank > start) words.emplace_back(command.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

// rsync's option letters as the relay starts its server: -I (every file is
// copied), -L (a descriptor's path is followed to its file) and the
// capability letters after "e.". Nothing else: no option that writes
// elsewhere, deletes or keeps links.
bool IsRelayFlagWord(const std::string& word, bool sender) {
  if (word.size() < 2 || word[0] != '-') return false;
  const std::size_t capabilities = word.find('e');
  const std::string options =
      word.substr(1, capabilities == std::string::npos ? std::string::npos : capabilities - 1);
  if (!std::all_of(options.begin(), options.end(), [](char c) { return c == 'I' || c == 'L'; })) {
    return false;
  }
  // The sender must follow the descriptor's path, or it sends a link.
  if (sender && options.find('L') == std::string::npos) return false;
  if (capabilities == std::string::npos) return true;
  const std::string rest = word.substr(capabilities + 1);
  return !rest.empty() && rest[0] == '.' && std::all_of(rest.begin() + 1, rest.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

RelayServeStep Refused(int status, const std::string& why, bool toOutput) {
  RelayServeStep step;
  step.status = status;
  (toOutput ? step.answer : step.problem) = "refused: " + why + "\n";
  return step;
}

RelayServeStep Check(const DriveMap& drives, const std::string& localId, const std::string& verb,
                     const std::string& token) {
  // The descriptors opened here are dropped at once, so "ok" only means the open succeeded at the
  // moment of the check.
  const auto path = DecodeRelayPath(token);
  if (!path) return Refused(kRelayRefused, "the path is not in the relay's form", true);
  std::string problem;
  if (verb == "check-send") {
    problem = OpenSourceBeneath(drives, *path).problem;
  } else {
    problem = OpenDestinationBeneath(drives, *path).problem;
  }
  if (!problem.empty()) return Refused(kRelayRefused, problem, true);
  RelayServeStep step;
  step.answer = "ok node " + localId + "\n";
  return step;
}

RelayServeStep Server(const DriveMap& drives, const std::vector<std::string>& words) {
  // Expected words: the program, "--server", then "--sender" for a sender only, the flag word, "."
  // and the path. That makes six words for a sender and five for a receiver.
  const bool sender = words.size() == 6 && words[2] == "--sender";
  const std::size_t flags = sender ? 3 : 2;
  if (words.size() != flags + 3 || !IsRelayFlagWord(words[flags], sender) ||
      words[flags + 1] != ".") {
    return Refused(kNotARelayCommand, "not an rsync invocation the relay makes", false);
  }
  std::string token = words[flags + 2];
  const std::string sentName = kSentName;
  // The sender's token must end with kSentName, which is cut off before decoding. The same suffix
  // is appended to "/proc/self/fd" to form rsync's source, and Inherit puts the file under
  // kSentDescriptor.
  if (sender) {
    if (token.size() <= sentName.size() ||
        token.compare(token.size() - sentName.size(), sentName.size(), sentName) != 0) {
      return Refused(kNotARelayCommand, "the path is not in the relay's form", false);
    }
    token.resize(token.size() - sentName.size());
  }
  const auto path = DecodeRelayPath(token);
  if (!path) return Refused(kNotARelayCommand, "the path is not in the relay's form", false);
  RelayServeStep step;
  std::string target;
  if (sender) {
    OpenedSource source = OpenSourceBeneath(drives, *path);
    if (!source.problem.empty()) return Refused(kRelayRefused, source.problem, false);
    step.keep = std::move(source.file);
    step.keepAs = kSentDescriptor;
    target = "/proc/self/fd" + sentName;
  } else {
    OpenedDestination destination = OpenDestinationBeneath(drives, *path);
    if (!destination.problem.empty()) return Refused(kRelayRefused, destination.problem, false);
    step.keep = std::move(destination.folder);
    // rsync writes through the kept folder's /proc link, so the folder path is not looked up a
    // second time.
    target = DescriptorPath(step.keep) + "/" + destination.name;
  }
  step.rsync = {"rsync", "--server"};
  if (sender) step.rsync.push_back("--sender");
  // rsync's arguments are rebuilt, not passed through, so only the checked flag word, "." and the
  // path opened here reach it.
  step.rsync.insert(step.rsync.end(), {words[flags], ".", target});
  return step;
}

// Leaves step's descriptor open across exec, under the number rsync's
// arguments name (dup2 clears close-on-exec on the copy).
bool Inherit(const RelayServeStep& step) {
  const int fd = step.keep.get();
  // dup2 leaves the original close-on-exec, so only the copy under keepAs survives exec. Otherwise
  // the descriptor's own number is made inheritable.
  if (step.keepAs >= 0 && step.keepAs != fd) return dup2(fd, step.keepAs) == step.keepAs;
  const int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0;
}

}  // namespace

RelayServeStep PlanRelayServe(const DriveMap& drives, const std::string& localId,
                              std::string_view command) {
  const std::vector<std::string> words = Words(command);
  if (words.empty() || words[0] != kRelayProgram) {
    return Refused(kNotARelayCommand, "this key serves the relay only", false);
  }
  if (words.size() == 2 && words[1] == "probe") {
    RelayServeStep step;
    step.answer = std::string(kRelayProgram) + " node " + localId + "\n";
    return step;
  }
  if (words.size() == 3 && (words[1] == "check-send" || words[1] == "check-receive")) {
    return Check(drives, localId, words[1], words[2]);
  }
  // Any other "--server" command goes through Server's own exact checks.
  if (words.size() >= 2 && words[1] == "--server") return Server(drives, words);
  return Refused(kNotARelayCommand, "this key serves the relay only", false);
}

int RunRelayServeStep(RelayServeStep& step, std::ostream& out, std::ostream& err) {
  out << step.answer << std::flush;
  err << step.problem << std::flush;
  // Probe, check and refusal steps plan no rsync, so they end here with their status.
  if (step.rsync.empty()) return step.status;
  // rsync inherits the descriptor its arguments name, and nothing else of ours.
  if (!Inherit(step)) {
    err << "refused: cannot hand the file to rsync\n";
    return kCannotStartRsync;
  }
  std::vector<char*> argv;
  for (std::string& word : step.rsync) argv.push_back(word.data());
  argv.push_back(nullptr);
  // execvp returns only on failure. In that case the message is written and 127 is returned.
  execvp(argv[0], argv.data());
  err << "refused: rsync could not be started (is it installed?)\n";
  return kCannotStartRsync;
}

}  // namespace yav
