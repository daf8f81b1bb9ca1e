#include "kzShell/kzQtGUI/kzApplication.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <atomic>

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
