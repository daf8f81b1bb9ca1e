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

// The platform plug-in list for a new application object in a host process:
// empty when QT_QPA_PLATFORM names one (the environment's choice stands),
// otherwise the display's platform with the headless one behind it, so that
// an unreachable or missing display never aborts the host. Arguments are the
// environment's QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY (null: unset).
QByteArray kzChoosePlatform(const char* qpaPlatform, const char* display, const char* waylandDisplay);
// The same for this process's environment.
QByteArray kzChoosePlatform();

// Installs the process's native event filter once.
void installAppEventFilter();
