#pragma once

#include "kzShell/kzQtGUI/kzModalDialogs.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace ormel2test {

// Installs itself as the dialog script for its lifetime: every dialog is
// recorded and answered from the queues (an empty queue answers a cancel,
// No, or no menu entry).
class ScriptedDialogs : public kzModalDialogs::Script {
public:
    struct Call {
        enum Kind { SaveFile, OpenFile, Directory, Question, Menu } kind;
        QWidget* parent = nullptr;
        QString caption; // or the question's title
        QString path; // or the question's text
        QString filter;
        int options = 0; // file dialog options, or the question's buttons
        int defaultButton = 0;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    QString saveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
        QFileDialog::Options options) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
        QFileDialog::Options options) override;
    QString existingDirectory(
        QWidget* parent, const QString& caption, const QString& path, QFileDialog::Options options) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) override;
    QAction* execMenu(QMenu* menu, const QPoint& globalPos) override;

    std::deque<QString> fileNames;
    std::deque<QMessageBox::StandardButton> answers;
    // Entries by their text, looked for in the menu and its submenus.
    std::deque<QString> menuChoices;
    std::vector<Call> calls;

private:
    kzModalDialogs::Script* m_previous;
};

} // namespace ormel2test
