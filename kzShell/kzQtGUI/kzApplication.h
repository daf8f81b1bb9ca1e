#pragma once

#include <QApplication>

// The plug-in's application object. This is the part the init object needs:
// construction, the host query callback and the native event filter hook;
// event delivery for the editor is added with the widget toolkit.
class kzApplication : public QApplication {
    Q_OBJECT

public:
    // Answers a host query; the instrument's callback answers 0 to every query.
    using HostQueryCallback = long (*)(int query, void* argument);

    kzApplication(int& argc, char** argv);
    ~kzApplication() override;

    static void setHostQueryCallback(HostQueryCallback callback);
    static long queryHost(int query, void* argument);
};

// Installs the process's native event filter once.
void installAppEventFilter();
