/*
 * Maps the box's three Qt states to 0 for off, 1 for on and 2 for grey. ShowState makes the box
 * tristate only for 2. nextCheckState drops tristate, so any click lands on on or off.
 */
#include "window/service_check_box.h"

#include <QSignalBlocker>

namespace yav::qt {

ServiceCheckBox::ServiceCheckBox(const QString& text, bool bold, QWidget* parent)
    : QCheckBox(text, parent) {
  QFont font = this->font();
  font.setBold(bold);
  setFont(font);
}

int ServiceCheckBox::State() const {
  switch (checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    // Unchecked, and any other state, reads as 0.
    default:
      return 0;
  }
}

void ServiceCheckBox::ShowState(int state) {
  const QSignalBlocker quiet(this);
  setTristate(state == 2);
  setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void ServiceCheckBox::nextCheckState() {
  const bool on = checkState() != Qt::Checked;
  setTristate(false);
  setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

}  // namespace yav::qt
