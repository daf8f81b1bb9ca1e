/*
 * Stands in for modal dialogs: each request is first appended to the call list and then answered
 * from the front of a queue, without waiting for a user. Save, open and directory requests share
 * one queue of names, so a test must queue them in the order the dialogs will appear. Questions
 * and menus have queues of their own.
 */
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QMenu>

namespace ormel2test {

namespace {

QString take(std::deque<QString>& queue)
{
    if (queue.empty())
        return QString();
    QString front = queue.front();
    queue.pop_front();
    return front;
}

// Searches depth first in menu order, so the first of several equal texts wins. An action that
// opens a submenu is only descended into; its own title is never matched.
QAction* findEntry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* found = findEntry(action->menu(), text))
                return found;
        } else if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

// The script active before is remembered and put back on destruction, so nested instances must end
// in reverse order of their creation.
ScriptedDialogs::ScriptedDialogs()
    : m_previous(kzModalDialogs::script())
{
    kzModalDialogs::setScript(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    kzModalDialogs::setScript(m_previous);
}

QString ScriptedDialogs::saveFileName(
    QWidget* parent, const QString& caption, const QString& path, const QString& filter, QFileDialog::Options options)
{
    calls.push_back({Call::SaveFile, parent, caption, path, filter, static_cast<int>(options), 0});
    return take(fileNames);
}

QString ScriptedDialogs::openFileName(
    QWidget* parent, const QString& caption, const QString& path, const QString& filter, QFileDialog::Options options)
{
    calls.push_back({Call::OpenFile, parent, caption, path, filter, static_cast<int>(options), 0});
    return take(fileNames);
}

QString ScriptedDialogs::existingDirectory(
    QWidget* parent, const QString& caption, const QString& path, QFileDialog::Options options)
{
    calls.push_back({Call::Directory, parent, caption, path, QString(), static_cast<int>(options), 0});
    return take(fileNames);
}

QMessageBox::StandardButton ScriptedDialogs::question(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    // For a question, the title and text go into the caption and path fields, and the buttons into
    // options.
    calls.push_back(
        {Call::Question, parent, title, text, QString(), static_cast<int>(buttons), static_cast<int>(defaultButton)});
    if (answers.empty())
        return QMessageBox::No;
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
}

QAction* ScriptedDialogs::execMenu(QMenu* menu, const QPoint&)
{
    calls.push_back({Call::Menu, menu, menu ? menu->title() : QString(), QString(), QString(), 0, 0});
    const QString choice = take(menuChoices);
    // A choice is used up even when no entry matches it; the result is then null, as for a
    // dismissed menu.
    QAction* const action = menu && !choice.isEmpty() ? findEntry(menu, choice) : nullptr;
    // QMenu::exec would trigger the picked action itself, so handlers connected to it run here
    // too, before the caller gets the action.
    if (action)
        action->trigger();
    return action;
}

} // namespace ormel2test
