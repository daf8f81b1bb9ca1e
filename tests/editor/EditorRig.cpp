/*
 * Builds a plug-in instance for the editor tests and hands out its parts. The constructor prepares
 * folders and platform first, then creates the init object, the instance, its host interfaces, the
 * DSP interface and, if asked, the editor. The accessors go through instance() or editor() and
 * pass a null on, so a failed build shows up as a null pointer in the test.
 */
#include "EditorRig.h"

#include "editor/CSolvaneController.h"
#include "editor/Ormel2GUI.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/Router.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "support/ScopedApplication.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

namespace editortest {

EditorRig::EditorRig(const std::string& programFiles, bool buildEditor)
    : m_programFilesPath(programFiles.empty() ? m_programFiles.path() : programFiles)
{
    // Set before the platform and the instance are created, so that code reading the variable
    // while starting finds this folder.
    qputenv("ProgramFiles", QByteArray::fromStdString(m_programFilesPath));
    ormel2test::prepareTestPlatform();
    const QString folder = QString::fromStdString(m_settings.path());
    // Qt applies a new path to settings objects made afterwards, so this has to precede the
    // instance.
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
    // Gives null both for an empty pointer and for an instance of another type.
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
    return ormel2test::grabWidgetInto(widget, QStringLiteral("editor"), name);
}

} // namespace editortest
