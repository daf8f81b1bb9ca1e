#include "kzShell/kzQtGUI/kzApplication.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<kzApplication::HostQueryCallback> g_hostQuery{nullptr};

class kzAppNativeEventFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray&, void*, long*) override { return false; }
};

} // namespace

kzApplication::kzApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

kzApplication::~kzApplication() = default;

void kzApplication::setHostQueryCallback(HostQueryCallback callback)
{
    g_hostQuery.store(callback);
}

long kzApplication::queryHost(int query, void* argument)
{
    const HostQueryCallback callback = g_hostQuery.load();
    return callback ? callback(query, argument) : 0;
}

QByteArray kzChoosePlatform(const char* qpaPlatform, const char* display, const char* waylandDisplay)
{
    const auto set = [](const char* value) { return value && *value; };
    if (set(qpaPlatform))
        return {};
    // Qt tries a ';'-separated list in order.
    if (set(display))
        return QByteArrayLiteral("xcb;offscreen");
    if (set(waylandDisplay))
        return QByteArrayLiteral("wayland;xcb;offscreen");
    return QByteArrayLiteral("offscreen");
}

QByteArray kzChoosePlatform()
{
    return kzChoosePlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
}

void installAppEventFilter()
{
    static kzAppNativeEventFilter filter;
    // Tracks the dispatcher it went into: a later application object has a new one.
    static QPointer<QAbstractEventDispatcher> installedOn;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || dispatcher == installedOn)
        return;
    dispatcher->installNativeEventFilter(&filter);
    installedOn = dispatcher;
}
