/*
 * Reports a warning either as a message box or as a log line. The trigger picks the box only when
 * the editor is marked present and a display exists, and it returns true on both paths without
 * waiting for the user.
 */
#include "editor/ShowAlertAction.h"

#include "kiv/Logger.h"
#include "platform/x11/QtDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

// The top-left corner that puts a box of the usual size near the middle of the screen.
constexpr int kBoxHalfWidth = 150;
constexpr int kBoxHalfHeight = 50;

} // namespace

ShowAlertAction::ShowAlertAction(QString title, QString message, QObject* parent)
    : Action(parent)
    , m_title(std::move(title))
    , m_message(std::move(message))
{ }

bool ShowAlertAction::hasDisplay()
{
    return platform::x11::qtHasDisplay();
}

QString ShowAlertAction::logLine() const
{
    return (m_title + QStringLiteral(": ") + m_message).simplified();
}

QMessageBox* ShowAlertAction::showBox() const
{
    // Widgets need a QApplication; a plain core or GUI application object gives null here too.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    auto* const box = new QMessageBox(QMessageBox::Warning, m_title, m_message, QMessageBox::NoButton, nullptr,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The flags are set before show, because changing them on a visible widget hides it.
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (const QScreen* const screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen()) {
        // On a 1920 by 1080 screen at the origin the centre is (959, 539), so the box goes to
        // (809, 489).
        const QRect area = screen->geometry();
        const int centreX = (area.left() + area.right()) / 2;
        const int centreY = (area.top() + area.bottom()) / 2;
        box->move(centreX - kBoxHalfWidth, centreY - kBoxHalfHeight);
    }
    box->setModal(false);
    box->show();
    return box;
}

bool ShowAlertAction::trigger()
{
    if (m_editorPresent && hasDisplay())
        showBox();
    else
        kiv::ConsoleOutputStream("[Ormel!2] ").write(logLine().toStdString());
    return true;
}
