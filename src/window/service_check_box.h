// A check box with the grey third state that the program may set but no
// click produces: a click on a grey box turns it on.
#pragma once

#include <QCheckBox>

namespace yav::qt {

class ServiceCheckBox : public QCheckBox {
 public:
  ServiceCheckBox(const QString& text, bool bold, QWidget* parent = nullptr);

  int State() const;
  // Shows the state without telling anyone (no change handler runs).
  void ShowState(int state);

 protected:
  void nextCheckState() override;
};

}  // namespace yav::qt
