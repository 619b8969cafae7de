// The agent's icon: the installed theme icon where the toolkit can draw it,
// else the same picture drawn here.
#pragma once

#include <QIcon>

namespace yav::qt {

QIcon AppIcon();

}  // namespace yav::qt
