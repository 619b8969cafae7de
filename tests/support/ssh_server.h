// An sshd of the test's own on 127.0.0.1: its config, host key, the user's
// key and the client's config in one temporary directory, on a free port,
// stopped by the destructor. It lets the current user in with the key only.
#pragma once

#include <string>

namespace yav::test {

class SshServer {
 public:
  // Starts the server under directory; Ready() says whether it came up.
  explicit SshServer(const std::string& directory);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  // False when sshd, ssh-keygen or the port were not there.
  bool Ready() const { return ready_; }
  int Port() const { return port_; }
  std::string User() const;
  // An ssh_config for "ssh -F": the user's key and the server's host key.
  const std::string& ClientConfig() const { return clientConfig_; }
  // Puts options (such as `restrict,command="..."`) in front of the user's
  // key in authorized_keys; sshd reads the file at each log-in.
  void SetKeyOptions(const std::string& options) const;

  // True when the program exists (sshd, rsync): tests skip without them.
  static bool Installed(const std::string& program);
  // A port on 127.0.0.1 nothing listens on right now.
  static int FreePort();

 private:
  bool Start();

  std::string directory_;
  std::string clientConfig_;
  int port_ = 0;
  int pid_ = -1;
  bool ready_ = false;
};

}  // namespace yav::test
