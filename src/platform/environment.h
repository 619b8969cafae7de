// What the process learns from its surroundings: environment variables and
// where its executable lies, in cluster form.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace yav {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; "" when it is not set.
  virtual std::string Variable(const std::string& name) const = 0;
  // The executable's directory in cluster form, without a trailing backslash.
  virtual std::string ExecutableDirectory() const = 0;
  // The executable's file name, as the host stores it.
  virtual std::string ExecutableName() const = 0;
  // The cluster form of a directory taken from a variable: a path with a
  // drive letter is kept, a host path is mapped; "" when it has no cluster form.
  virtual std::string ToClusterPath(const std::string& path) const = 0;
  // The process's current directory in cluster form, without a trailing
  // backslash; "" when it lies outside every mapped drive.
  virtual std::string CurrentDirectory() const = 0;
};

// Fixed answers, for tests and for tools that choose the run path themselves.
class FixedEnvironment : public Environment {
 public:
  FixedEnvironment(std::string directory, std::string name,
                   std::map<std::string, std::string> variables = {})
      : directory_(std::move(directory)),
        name_(std::move(name)),
        variables_(std::move(variables)) {}

  std::string Variable(const std::string& name) const override {
    const auto found = variables_.find(name);
    return found == variables_.end() ? "" : found->second;
  }
  std::string ExecutableDirectory() const override { return directory_; }
  std::string ExecutableName() const override { return name_; }
  std::string ToClusterPath(const std::string& path) const override { return path; }
  void SetVariable(const std::string& name, const std::string& value) { variables_[name] = value; }
  // The current directory is the executable's until a test sets another.
  std::string CurrentDirectory() const override { return current_.value_or(directory_); }
  void SetCurrentDirectory(const std::string& directory) { current_ = directory; }

 private:
  std::optional<std::string> current_;
  std::string directory_;
  std::string name_;
  std::map<std::string, std::string> variables_;
};

}  // namespace yav
