#pragma once

#include "kzShell/kzQtGUI/ChildPainter.h"

#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

class kzApplication;

namespace ormel2test {

// The process's application object, the toolkit's own, made on first use
// on the headless platform (unless QT_QPA_PLATFORM names another) with a
// device-pixel ratio of 1, and destroyed after the last test (its font
// database releases what fontconfig holds).
kzApplication& skinTestApplication();

// A first member for fixtures that hold widgets.
struct WithApplication {
    WithApplication() { skinTestApplication(); }
};

// A widget's painting part that counts the repaint requests of its layers.
class CountingPainter : public ChildPainter {
public:
    explicit CountingPainter(QWidget* widget = nullptr)
        : ChildPainter(widget)
    { }
    void scheduleRepaint() override { ++repaints; }
    void paintContent(QPainter*) override { }
    int repaints = 0;
};

// The widget's look as Qt renders it (device-pixel ratio 1), also saved as
// output/kzQtGUI/<name>.png below the working folder.
QImage grabWidget(QWidget* widget, const QString& name);

} // namespace ormel2test
