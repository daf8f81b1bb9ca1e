#pragma once

#include "kzShell/kzQtGUI/ChildPainter.h"

#include <QApplication>
#include <QWidget>

namespace ormel2test {

// The process's widget application, made on first use and kept to the end.
inline QApplication& skinTestApplication()
{
    static int argc = 1;
    static char name[] = "test_kzShell";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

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
