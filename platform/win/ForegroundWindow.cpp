/*
 * Activates the top-level window that contains the widget; null does nothing.
 */
#include "platform/win/ForegroundWindow.h"

#include <QWidget>

namespace platform::win {

void setForegroundWindow(QWidget* widget)
{
    if (QWidget* root = widget ? widget->window() : nullptr)
        root->activateWindow();
}

} // namespace platform::win
