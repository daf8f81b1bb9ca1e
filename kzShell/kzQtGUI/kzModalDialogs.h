#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPoint>
#include <QString>

class QAction;
class QMenu;
class QWidget;

// Every dialog that waits for the user (file dialogs, questions, a menu run
// by exec) goes through here, so that tests can answer them without a
// nested event loop. Without a script installed the Qt dialogs run.
namespace kzModalDialogs {

class Script {
public:
    virtual ~Script() = default;
    // Empty: cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
        QFileDialog::Options options) = 0;
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
        QFileDialog::Options options) = 0;
    virtual QString existingDirectory(
        QWidget* parent, const QString& caption, const QString& path, QFileDialog::Options options) = 0;
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) = 0;
    // The chosen entry, or null.
    virtual QAction* execMenu(QMenu* menu, const QPoint& globalPos) = 0;
};

// Not owned; null restores the Qt dialogs. User-interface thread.
void setScript(Script* script);
Script* script();

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
    QFileDialog::Options options = QFileDialog::Options());
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
    QFileDialog::Options options = QFileDialog::Options());
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& path,
    QFileDialog::Options options = QFileDialog::ShowDirsOnly);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
QAction* execMenu(QMenu* menu, const QPoint& globalPos);

} // namespace kzModalDialogs
