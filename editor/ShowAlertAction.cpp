#include "editor/ShowAlertAction.h"

#include "kiv/Logger.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

// Platforms whose windows nobody sees.
const char* const kHeadlessPlatforms[] = {"offscreen", "minimal", "minimalegl"};

// The top-left corner that puts a box of the usual size near the middle of the screen.
constexpr int kBoxHalfWidth = 150;
constexpr int kBoxHalfHeight = 50;

} // namespace

ShowAlertAction::ShowAlertAction(QString title, QString text, QObject* parent)
    : Action(parent)
    , m_title(std::move(title))
    , m_text(std::move(text))
{ }

bool ShowAlertAction::hasDisplay()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    for (const char* headless : kHeadlessPlatforms) {
        if (platform == QLatin1String(headless))
            return false;
    }
    return QGuiApplication::primaryScreen() != nullptr;
}

QString ShowAlertAction::logLine() const
{
    return (m_title + QStringLiteral(": ") + m_text).simplified();
}

QMessageBox* ShowAlertAction::showBox() const
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    auto* const box = new QMessageBox(QMessageBox::Warning, m_title, m_text, QMessageBox::NoButton, nullptr,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (const QScreen* const screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen()) {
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
