// Test helper: the agent's side of an inbox. It takes the messages of the
// WRITE inbox one by one and appends each, as one line, to a host file
// before finishing it, as a service acts before its next poll. It ends
// after IDLE_MS without a message (or when killed).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "messaging/console_messaging.h"
#include "support/standalone_node.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: inbox_receiver PREFIX OUTPUT IDLE_MS\n";
    return 2;
  }
  yav::test::StandaloneNode node(argv[1]);
  yav::ConsoleMessaging messaging(node.data, node.interfaces, node.status, node.log,
                                  node.environment);
  const auto idle = std::chrono::milliseconds(std::atoi(argv[3]));
  auto last = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - last < idle) {
    const std::string text = messaging.Receive("WRITE", 0);
    if (text.empty()) {
      usleep(1000);
      continue;
    }
    std::string line;
    for (char c : text) line += c == '\r' ? 'R' : c == '\n' ? 'N' : c;  // one line per message
    line += "\n";
    const int fd = open(argv[2], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return 1;
    }
    close(fd);
    // Acted on: it must not come again, so its finish is retried at once.
    if (!messaging.FinishMessages() && !messaging.FinishMessages()) return 1;
    last = std::chrono::steady_clock::now();
  }
  return 0;
}
