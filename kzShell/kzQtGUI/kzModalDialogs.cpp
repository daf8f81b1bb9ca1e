/*
 * Each call goes either to the installed script object or to the matching Qt function. The choice
 * is made anew at every call, so installing or removing a script takes effect at the next dialog.
 * The Qt branch blocks until the user has answered.
 */
#include "kzShell/kzQtGUI/kzModalDialogs.h"

#include <QMenu>

namespace kzModalDialogs {

namespace {

// A bare pointer without a lock: whoever installs a script must reset it to null before destroying
// the script.
Script* g_script = nullptr;

} // namespace

void setScript(Script* script)
{
    g_script = script;
}

Script* script()
{
    return g_script;
}

QString getSaveFileName(
    QWidget* parent, const QString& caption, const QString& path, const QString& filter, QFileDialog::Options options)
{
    if (g_script)
        return g_script->saveFileName(parent, caption, path, filter, options);
    // The null pointer drops Qt's selected-filter result, which these wrappers do not offer.
    return QFileDialog::getSaveFileName(parent, caption, path, filter, nullptr, options);
}

QString getOpenFileName(
    QWidget* parent, const QString& caption, const QString& path, const QString& filter, QFileDialog::Options options)
{
    if (g_script)
        return g_script->openFileName(parent, caption, path, filter, options);
    return QFileDialog::getOpenFileName(parent, caption, path, filter, nullptr, options);
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& path, QFileDialog::Options options)
{
    if (g_script)
        return g_script->existingDirectory(parent, caption, path, options);
    return QFileDialog::getExistingDirectory(parent, caption, path, options);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (g_script)
        return g_script->question(parent, title, text, buttons, defaultButton);
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

QAction* execMenu(QMenu* menu, const QPoint& globalPos)
{
    // Tested before the script, so a script never receives a null menu.
    if (!menu)
        return nullptr;
    if (g_script)
        return g_script->execMenu(menu, globalPos);
    return menu->exec(globalPos);
}

} // namespace kzModalDialogs
