#pragma once

#include "kzShell/kzQtGUI/ChildPainter.h"

#include <QApplication>
#include <QWidget>

namespace ormel2test {

// The process's widget application, made on first use and destroyed after
// the last test (its font database releases what fontconfig holds).
QApplication& skinTestApplication();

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
    int repaints = 0;
};

} // namespace ormel2test
