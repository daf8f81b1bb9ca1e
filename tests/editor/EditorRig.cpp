#include "EditorRig.h"

#include "editor/CSolvaneController.h"
#include "editor/Ormel2GUI.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/Router.h"
#include "kivPlugin/contracts/InterfaceIds.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QSettings>

#include <gtest/gtest.h>

namespace editortest {

EditorRig::EditorRig(const std::string& programFiles, bool buildEditor)
    : m_programFilesPath(programFiles.empty() ? m_programFiles.path() : programFiles)
{
    qputenv("ProgramFiles", QByteArray::fromStdString(m_programFilesPath));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    const QString folder = QString::fromStdString(m_settings.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder);
    m_init.reset(kivPlugin::InitObjectFactory::create("KIVInitObject"));
    m_plugin.reset(kivPlugin::PluginFactory::create("KIVPluginInstance", &host));
    if (!m_plugin)
        return;
    m_plugin->registerInterface(&host, kivPlugin::kAutomationId);
    m_plugin->registerInterface(&host, kivPlugin::kHostAdapterId);
    m_plugin->queryInterface(kivPlugin::kDspInterfaceId);
    host.setDspInterface(router());
    if (buildEditor)
        m_plugin->queryInterface(kivPlugin::kEditorId);
}

EditorRig::~EditorRig()
{
    m_plugin.reset();
    m_init.reset();
}

Ormel2Plugin* EditorRig::instance() const
{
    return dynamic_cast<Ormel2Plugin*>(m_plugin.get());
}

Ormel2GUI* EditorRig::editor() const
{
    return instance() ? instance()->editor() : nullptr;
}

Router* EditorRig::router() const
{
    return instance() ? instance()->router() : nullptr;
}

kzDSP* EditorRig::root() const
{
    return instance() ? instance()->rootDsp() : nullptr;
}

CSolvaneController* EditorRig::pages() const
{
    return editor() ? editor()->controller() : nullptr;
}

InstanceAssignments* EditorRig::assignments() const
{
    return instance() ? instance()->assignments() : nullptr;
}

void EditorRig::tick()
{
    m_plugin->idle();
    m_plugin->guiIdle();
}

QImage grabWidget(QWidget* widget, const QString& name)
{
    const QPixmap pixmap = widget->grab();
    EXPECT_EQ(pixmap.devicePixelRatio(), 1.0);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("output/editor"));
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
    return image;
}

} // namespace editortest
