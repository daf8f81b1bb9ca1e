#include "editor/ShowAlertAction.h"

#include <QApplication>
#include <QMessageBox>

ShowAlertAction::ShowAlertAction(QString title, QString text, QObject* parent)
    : Action(parent)
    , m_title(std::move(title))
    , m_text(std::move(text))
{ }

bool ShowAlertAction::trigger()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    QMessageBox::warning(nullptr, m_title, m_text);
    return true;
}
