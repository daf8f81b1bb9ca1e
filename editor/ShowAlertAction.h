#pragma once

#include "editor/Action.h"

#include <QString>

// Shows a warning message box with a title and a text when triggered.
class ShowAlertAction : public Action {
    Q_OBJECT

public:
    ShowAlertAction(QString title, QString text, QObject* parent = nullptr);

    // Modal: returns once the box is closed. Needs the application object;
    // without one nothing is shown and the answer is false.
    bool trigger() override;

    const QString& title() const { return m_title; }
    const QString& text() const { return m_text; }

private:
    QString m_title;
    QString m_text;
};
