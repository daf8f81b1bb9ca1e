#include "kivPlugin/Ormel2InitObject.h"

#include "kzShell/kzQtGUI/RenderData.h"
#include "kzShell/kzQtGUI/kzApplication.h"

namespace {

// QApplication keeps references to both for its whole life.
int g_argc = 1;
char g_argument[] = "Example";
char* g_argv[] = {g_argument, nullptr};

} // namespace

Ormel2InitObject::Ormel2InitObject()
{
    registerInterface(this, getId());
    // The platform plug-in is left to the environment (xcb on a desktop,
    // offscreen in tests); a host that already runs Qt keeps its application.
    if (!QCoreApplication::instance()) {
        g_argc = 1;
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
