#pragma once

class QWidget;

namespace platform::win {

// Stand-in for bringing a widget's root window to the front
// (SetForegroundWindow of GetAncestor(GA_ROOT)): activates its Qt window.
void setForegroundWindow(QWidget* widget);

} // namespace platform::win
