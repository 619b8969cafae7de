// Desktop notifications of the agent's window: a short message with the one
// action that matters. Where the desktop has no notification service the
// notifier does nothing.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace yav::qt {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Shows a notification; one with the same tag replaces the previous one.
  // onAction runs when the user picks the action. A lasting notification
  // stays until it is withdrawn; the others expire as the desktop likes.
  virtual void Notify(const QString& tag, const QString& summary, const QString& body,
                      const QString& actionLabel, std::function<void()> onAction,
                      bool lasting = false) = 0;
  // Takes the tag's notification away, when it is still shown.
  virtual void Withdraw(const QString& tag) = 0;
};

// The notifier of the user's session bus; null in a build without Qt D-Bus.
std::unique_ptr<DesktopNotifier> SessionNotifier();

}  // namespace yav::qt
