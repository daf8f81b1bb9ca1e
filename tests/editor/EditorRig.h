#pragma once

// An instrument instance with its editor, made the way the host binding
// makes them, for the editor's tests.

#include "kivPlugin/CInitObject.h"
#include "kivPlugin/CPlugin.h"
#include "support/RecordingHostAdapter.h"
#include "tools/common/TempDir.h"

#include <QImage>
#include <QString>

#include <memory>
#include <string>

class CSolvaneController;
class InstanceAssignments;
class Ormel2GUI;
class Ormel2Plugin;
class QWidget;
class Router;
class kzDSP;

namespace editortest {

struct PluginRelease {
    void operator()(kivPlugin::CPlugin* plugin) const { plugin->release(); }
};

// The init object through "KIVInitObject" (the application object on the
// headless platform unless QT_QPA_PLATFORM names another, at a device-pixel
// ratio of 1), then the instance through "KIVPluginInstance" with a
// recording host adapter registered under 2 and 1003, then ids 1002 and
// 1005. Per-user settings live in a temporary folder: no content is found.
// The Program Files folder (the environment's ProgramFiles) is programFiles,
// or a temporary folder of the rig's own when it is empty. Without
// buildEditor id 1005 is not asked for: the instance as a host holds it
// while no window is open.
class EditorRig {
public:
    explicit EditorRig(const std::string& programFiles = std::string(), bool buildEditor = true);
    ~EditorRig();
    EditorRig(const EditorRig&) = delete;
    EditorRig& operator=(const EditorRig&) = delete;

    kivPlugin::CPlugin* plugin() const { return m_plugin.get(); }
    Ormel2Plugin* instance() const;
    Ormel2GUI* editor() const;
    Router* router() const;
    kzDSP* root() const;
    CSolvaneController* pages() const;
    InstanceAssignments* assignments() const;
    // One tick of the host's idle timer: the instance's idle, then the editor's.
    void tick();
    // Goes before the init object takes the application with it.
    void releasePlugin() { m_plugin.reset(); }

    ormel2test::RecordingHostAdapter host;
    const std::string& programFiles() const { return m_programFilesPath; }

private:
    ormel2test::TempDir m_settings;
    ormel2test::TempDir m_programFiles;
    std::string m_programFilesPath;
    std::unique_ptr<kivPlugin::CInitObject> m_init;
    std::unique_ptr<kivPlugin::CPlugin, PluginRelease> m_plugin;
};

// The widget's look as Qt renders it (device-pixel ratio 1), also saved as
// output/editor/<name>.png below the working folder.
QImage grabWidget(QWidget* widget, const QString& name);

} // namespace editortest
