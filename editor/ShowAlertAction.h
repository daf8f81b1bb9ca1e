#pragma once

#include "editor/Action.h"

#include <QString>

class QMessageBox;

// Shows a warning with a title and a message when triggered, and never waits
// for it: the idle tick that triggers it belongs to the host, and a nested
// modal loop there never returns in a host that shows no window (headless,
// offline). Where a user can see a window the warning is a box that is not
// modal and deletes itself when closed; elsewhere it goes to the log.
class ShowAlertAction : public Action {
    Q_OBJECT

public:
    ShowAlertAction(QString title, QString message, QObject* parent = nullptr);

    // The box when there is a display and an editor, else a log line. True.
    bool trigger() override;

    // Whether the instance has an editor for the user to look at; without
    // one the alert is logged. Set before the trigger; true by default.
    void setEditorPresent(bool present) { m_editorPresent = present; }
    bool editorPresent() const { return m_editorPresent; }

    // Shows the box at once (it deletes itself when closed) and answers it;
    // null without an application object.
    QMessageBox* showBox() const;
    // The line the log gets: the title, then the message on one line.
    QString logLine() const;

    // An application object that shows windows on a screen, not a headless platform.
    static bool hasDisplay();

    const QString& title() const { return m_title; }
    const QString& message() const { return m_message; }

private:
    QString m_title;
    QString m_message;
    bool m_editorPresent = true;
};
