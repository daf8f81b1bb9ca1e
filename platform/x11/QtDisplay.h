#pragma once

namespace platform::x11 {

// Whether Qt's application object shows windows to a user: a widget
// application on a platform other than the headless ones, with a screen.
bool qtHasDisplay();

// The file descriptor of Qt's connection to the X server, readable whenever
// the server has sent something; -1 when Qt does not run on X (xcb).
int qtConnectionDescriptor();

} // namespace platform::x11
