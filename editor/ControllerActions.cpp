/*
 * Shows the product version or switches to the default page, which is done by triggering the
 * action registered under that page's name. Both actions send triggerStart before their work and
 * triggerEnd after it.
 */
#include "editor/ControllerActions.h"

#include "editor/CSolvaneController.h"
#include "editor/MultiPurposeDisplay.h"

#include <QCursor>
#include <QToolTip>
#include <QWidget>

namespace {

// The tip stays while the mouse is within this rectangle of the widget.
const QRect kTipArea(0, 0, 100, 20);

} // namespace

ShowVersionAction::ShowVersionAction(CSolvaneController* controller)
    : m_controller(controller)
{ }

QString ShowVersionAction::versionText()
{
    return QLatin1String(CSolvaneController::kProductName) + QStringLiteral(" V") + QLatin1String(kVersion);
}

bool ShowVersionAction::trigger()
{
    Q_EMIT triggerStart();
    // The display line comes first; without one, the tip opens at the mouse position, with the
    // sender as its widget if it is one.
    if (MultiPurposeDisplay* const display = m_controller->display())
        display->showText(versionText());
    else
        QToolTip::showText(QCursor::pos(), versionText(), qobject_cast<QWidget*>(sender()), kTipArea);
    Q_EMIT triggerEnd();
    return true;
}

DefaultPageAction::DefaultPageAction(CSolvaneController* controller)
    : m_controller(controller)
{ }

bool DefaultPageAction::trigger()
{
    Q_EMIT triggerStart();
    m_controller->triggerAction(QLatin1String(CSolvaneController::kDefaultPageName));
    Q_EMIT triggerEnd();
    return true;
}
