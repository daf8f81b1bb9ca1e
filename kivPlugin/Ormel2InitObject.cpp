#include "kivPlugin/Ormel2InitObject.h"

#include "kzShell/kzQtGUI/RenderData.h"
#include "kzShell/kzQtGUI/kzApplication.h"

#include <cstddef>
#include <cstring>

namespace {

// QApplication keeps references to the count and the strings for its whole
// life (it also drops the platform option from them).
int g_argc = 1;
char g_argument[] = "Example";
char g_platformOption[] = "-platform";
char g_platform[32] = {};
char* g_argv[] = {g_argument, nullptr, nullptr, nullptr};

} // namespace

Ormel2InitObject::Ormel2InitObject()
{
    registerInterface(this, getId());
    // A host that already runs Qt keeps its application. Otherwise the
    // environment's platform is used where a display exists, the headless one
    // where none is reachable: only the editor needs a display.
    if (!QCoreApplication::instance()) {
        const QByteArray platform = kzChoosePlatform();
        g_argc = 1;
        g_argv[1] = g_argv[2] = nullptr;
        if (!platform.isEmpty() && static_cast<std::size_t>(platform.size()) < sizeof g_platform) {
            std::memcpy(g_platform, platform.constData(), static_cast<std::size_t>(platform.size()) + 1);
            g_argv[1] = g_platformOption;
            g_argv[2] = g_platform;
            g_argc = 3;
        }
        m_application = new kzApplication(g_argc, g_argv);
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
        QApplication::setEffectEnabled(Qt::UI_FadeMenu, false);
        QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
        QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
        QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
        QApplication::setEffectEnabled(Qt::UI_AnimateToolBox, false);
        installAppEventFilter();
    }
    RenderData::PixmapCache& cache = RenderData::pixmapCache();
    if (cache.capacity() < 1024)
        cache.reserve(1024);
}

Ormel2InitObject::~Ormel2InitObject()
{
    delete m_application;
    m_application = nullptr;
    removeInterface(getId());
}
