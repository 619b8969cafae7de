// What the logic asks of the user interface: the two message boxes and the
// yield of waits that keep the window alive. The desktop window, the
// headless agent and the tests each give their own.
#pragma once

#include <string>

namespace yav {

class UiPort {
 public:
  virtual ~UiPort() = default;
  // A modal box with one OK button and a warning icon.
  virtual void ShowWarning(const std::string& title, const std::string& text) = 0;
  // A modal Yes/No question whose default button is No; true for Yes.
  virtual bool AskYesNo(const std::string& title, const std::string& text) = 0;
  // Handles pending events; when there are none, waits briefly for one.
  virtual void Yield() = 0;
  // True once the process is ending: a wait that yields stops at once and
  // nothing after it acts.
  virtual bool Ending() const { return false; }
};

}  // namespace yav
