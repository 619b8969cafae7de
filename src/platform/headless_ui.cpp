#include "platform/headless_ui.h"

namespace yav {

namespace {

// The box's CR LF line ends become the terminal's.
std::string ForTerminal(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c != '\r') result += c;
  }
  return result;
}

}  // namespace

void HeadlessUi::ShowWarning(const std::string& title, const std::string& text) {
  out_ << title << ": " << ForTerminal(text) << std::endl;
}

bool HeadlessUi::AskYesNo(const std::string& title, const std::string& text) {
  out_ << title << ": " << ForTerminal(text) << " " << (yesAnswer_ ? "Yes" : "No") << std::endl;
  return yesAnswer_;
}

}  // namespace yav
