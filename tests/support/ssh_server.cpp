/*
 * Runs a private sshd on loopback for tests: Start makes host and user keys with ssh-keygen,
 * writes the server config, authorized_keys, known_hosts and a client config into one directory,
 * then forks sshd and waits until its port accepts connections. The constructor stores whether
 * that worked, and the destructor terminates and reaps the child whenever fork gave one.
 */
#include "support/ssh_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav::test {

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Writes an unencrypted ed25519 key pair at path and path.pub; true only when ssh-keygen exits
// with status 0.
bool MakeKey(const std::string& path) {
  return Run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "yav-test", "-f", path})
             .status == 0;
}

}  // namespace

bool SshServer::Installed(const std::string& program) {
  for (const char* directory : {"/usr/sbin/", "/usr/bin/", "/bin/"}) {
    if (access((directory + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

int SshServer::FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Binding to port 0 lets the kernel pick an unused port, read back with getsockname; the result
  // stays 0 when either call fails.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

std::string SshServer::User() const {
  const passwd* entry = getpwuid(getuid());
  // Empty when the real user ID has no password-database entry.
  return entry ? entry->pw_name : "";
}

void SshServer::SetKeyOptions(const std::string& options) const {
  // Rewrites the whole file on each call, so earlier options are replaced; empty options leave
  // just the key, as Start wrote it.
  std::ofstream(directory_ + "/authorized_keys")
      << options << (options.empty() ? "" : " ") << ReadFile(directory_ + "/user_key.pub");
}

SshServer::SshServer(const std::string& directory) : directory_(directory) {
  ready_ = Start();
}

bool SshServer::Start() {
  std::filesystem::create_directories(directory_);
  // sshd insists on its (empty) privilege separation directory.
  std::error_code error;
  std::filesystem::create_directories("/run/sshd", error);
  if (!MakeKey(directory_ + "/host_key") || !MakeKey(directory_ + "/user_key")) return false;
  std::filesystem::copy_file(directory_ + "/user_key.pub", directory_ + "/authorized_keys");
  port_ = FreePort();
  std::ofstream(directory_ + "/sshd_config")
      << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << directory_
      << "/host_key\nPidFile " << directory_ << "/sshd.pid\nAuthorizedKeysFile " << directory_
      << "/authorized_keys\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
      << "PermitRootLogin prohibit-password\nUsePAM no\nStrictModes no\n"
      << "Subsystem sftp internal-sftp\n"
      // The user's shell start-up files (a slow ~/.bashrc) stay out of the
      // sessions: they start in a home of the test's own.
      << "SetEnv HOME=" << directory_ << "\n";
  // The bracketed host:port form is how OpenSSH names a host on a non-standard port in
  // known_hosts.
  std::ofstream(directory_ + "/known_hosts")
      << "[127.0.0.1]:" << port_ << " " << ReadFile(directory_ + "/host_key.pub");
  clientConfig_ = directory_ + "/ssh_config";
  std::ofstream(clientConfig_) << "Host 127.0.0.1\n  IdentityFile " << directory_
                               << "/user_key\n  IdentitiesOnly yes\n  UserKnownHostsFile "
                               << directory_ << "/known_hosts\n  GlobalKnownHostsFile /dev/null\n"
                               << "  StrictHostKeyChecking yes\n  LogLevel ERROR\n";
  const std::string config = directory_ + "/sshd_config";
  const std::string log = directory_ + "/sshd.log";
  pid_ = fork();
  if (pid_ == 0) {
    // -D keeps sshd in the foreground, so pid_ is the server itself and the destructor can stop
    // it; -E sends its log to sshd.log.
    execl(kSshd, kSshd, "-D", "-f", config.c_str(), "-E", log.c_str(), nullptr);
    _exit(127);
  }
  // WaitUntil polls every 10 ms, so an sshd that never listens makes this false after 20 seconds.
  return pid_ > 0 && WaitUntil([&] { return Accepts(port_); }, 20);
}

SshServer::~SshServer() {
  // There is no child to stop when fork failed; waitpid reaps the stopped sshd so no zombie
  // remains.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace yav::test
