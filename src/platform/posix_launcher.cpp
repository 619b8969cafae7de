#include "platform/posix_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/text.h"
#include "platform/cluster_path.h"
#include "platform/command_line.h"

extern char** environ;

namespace yav {

namespace {

bool IsRegularFile(const std::string& host) {
  struct stat info {};
  return stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> WithoutProgramExtension(const std::string& name) {
  for (const char* extension : {".EXE", ".COM", ".BAT"}) {
    if (name.size() > 4 &&
        EqualsIgnoreCase(std::string_view(name).substr(name.size() - 4), extension)) {
      return name.substr(0, name.size() - 4);
    }
  }
  return std::nullopt;
}

// The environment of the started program, with its window style.
std::vector<std::string> ChildEnvironment(int windowStyle) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    if (!StartsWith(*entry, "YAV_WINDOW_STYLE=")) entries.emplace_back(*entry);
  }
  entries.push_back("YAV_WINDOW_STYLE=" + std::to_string(windowStyle));
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the grandchild: streams on /dev/null, then the program; on failure the
// error goes back through the pipe.
[[noreturn]] void Become(const char* file, char** argv, char** envp, int reportFd) {
  // The agent blocks its closing signals and ignores SIGPIPE; the program
  // starts with neither.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  execvpe(file, argv, envp);
  const int error = errno;
  [[maybe_unused]] const ssize_t written = write(reportFd, &error, sizeof error);
  _exit(127);
}

// Starts file detached: a child starts a new session and forks the program,
// then ends at once, so the program is never our zombie.
bool SpawnDetached(const std::string& file, std::vector<std::string> argv, int windowStyle) {
  std::vector<std::string> environment = ChildEnvironment(windowStyle);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(environment);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    setsid();
    const pid_t program = fork();
    if (program == 0) Become(file.c_str(), argvPointers.data(), envPointers.data(), report[1]);
    _exit(program < 0 ? 1 : 0);
  }
  close(report[1]);
  int status = 0;
  if (child > 0) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace

std::optional<std::string> PosixLauncher::HostProgram(const std::string& program) const {
  if (!DriveLetterOf(program)) return program;  // looked up on the host's PATH
  const auto host = drives_.ToHost(program);
  if (!host) return std::nullopt;
  if (IsRegularFile(*host)) return host;
  const auto bare = WithoutProgramExtension(*host);
  if (bare && IsRegularFile(*bare)) return bare;
  return std::nullopt;
}

bool PosixLauncher::Start(const std::string& commandLine, int windowStyle) {
  SplitCommand split = SplitCommandLine(commandLine);
  if (!split.programQuoted) {
    // An unquoted program path with blanks: the shortest leading run of
    // words that names an existing file, the whole line included.
    const std::string_view line = TrimView(commandLine);
    for (std::size_t end = line.find(' ');; end = line.find(' ', end + 1)) {
      if (end == std::string_view::npos) end = line.size();
      const std::string candidate(line.substr(0, end));
      if (DriveLetterOf(candidate) && HostProgram(candidate)) {
        if (candidate.size() > split.program.size()) {  // else the first word names it already
          split.program = candidate;
          split.arguments = SplitArguments(line.substr(end));
        }
        break;
      }
      if (end == line.size()) break;
    }
  }
  return StartProgram(split.program, split.arguments, windowStyle);
}

bool PosixLauncher::StartProgram(const std::string& program,
                                 const std::vector<std::string>& arguments, int windowStyle) {
  if (TrimView(program).empty()) return false;
  std::optional<std::string> file = HostProgram(program);
  if (!file) return false;
  std::vector<std::string> argv{*file};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (SpawnDetached(*file, argv, windowStyle)) return true;
  // A bare name on the PATH may lack the extension the cluster gave it.
  const auto bare = DriveLetterOf(program) ? std::nullopt : WithoutProgramExtension(program);
  if (!bare) return false;
  argv[0] = *bare;
  return SpawnDetached(*bare, argv, windowStyle);
}

}  // namespace yav
