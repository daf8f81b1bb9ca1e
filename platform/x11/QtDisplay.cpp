#include "platform/x11/QtDisplay.h"

#include <QApplication>
#include <QByteArray>
#include <QScreen>

#include <dlfcn.h>

// Qt hands out its X connection only through its platform's native
// interface, whose class Qt's public headers only name. This is the head of
// that class as Qt 5 declares it: a QObject whose first virtual operation of
// its own answers the platform's resources by name ("connection" is the
// xcb_connection_t*). Only that operation is called, through the object's
// own vtable; nothing of the class is defined here.
class QPlatformNativeInterface : public QObject {
public:
    virtual void* nativeResourceForIntegration(const QByteArray& resource);
};

namespace platform::x11 {

namespace {

// Platforms whose windows nobody sees.
const char* const kHeadlessPlatforms[] = {"offscreen", "minimal", "minimalegl"};

} // namespace

bool qtHasDisplay()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    for (const char* headless : kHeadlessPlatforms) {
        if (platform == QLatin1String(headless))
            return false;
    }
    return QGuiApplication::primaryScreen() != nullptr;
}

int qtConnectionDescriptor()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return -1;
    QPlatformNativeInterface* const native = QGuiApplication::platformNativeInterface();
    void* const connection = native ? native->nativeResourceForIntegration(QByteArrayLiteral("connection")) : nullptr;
    if (!connection)
        return -1;
    // The xcb platform has loaded libxcb into the process; nothing links it here.
    using GetDescriptor = int (*)(void*);
    const auto getDescriptor = reinterpret_cast<GetDescriptor>(dlsym(RTLD_DEFAULT, "xcb_get_file_descriptor"));
    return getDescriptor ? getDescriptor(connection) : -1;
}

} // namespace platform::x11
