// ormel2-editorshot OUT.png: makes an instance as a host does (init object,
// plug-in instance, editor), with the demo content in a temporary Program
// Files folder and the settings in a temporary folder, lets the editor run
// a few idle ticks and writes its picture, drawn from the generated skin.
#include "kivPlugin/CInitObject.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "tools/common/DemoContent.h"
#include "tools/common/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSettings>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

// Ten ticks of 40 ms give the editor at least 400 ms of real time before the picture is taken.
constexpr int kIdleTicks = 10;
constexpr int kTickMs = 40;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ormel2-editorshot OUT.png\n");
        return 2;
    }
    // An explicitly chosen platform is kept; otherwise the offscreen one lets the tool run without
    // a display. Qt reads the platform, the scale factor and the scaling attribute when the
    // application object is built, so all three are set before the plug-in objects are created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);

    // Declared before init, so both folders are deleted only after init has been destroyed.
    const ormel2test::TempDir settings;
    const ormel2test::TempDir programFiles;
    // Both scopes are redirected, so the user's own settings neither affect the picture nor get
    // changed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, QString::fromStdString(settings.path()));
    ormel2test::installContentFolder(programFiles.path(), true);

    std::unique_ptr<kivPlugin::CInitObject> init(kivPlugin::InitObjectFactory::create("KIVInitObject"));
    kivPlugin::CExternalInterfaceAdapter adapter;
    kivPlugin::CPlugin* const plugin = kivPlugin::PluginFactory::create("KIVPluginInstance", &adapter);
    if (!init || !plugin) {
        std::fprintf(stderr, "ormel2-editorshot: no instance\n");
        return 1;
    }
    plugin->queryInterface(kivPlugin::kDspInterfaceId);
    auto* const editor = kiv::queryInterfaceAs<QWidget>(plugin, kivPlugin::kEditorId);
    auto* const gui = kiv::queryInterfaceAs<kivPlugin::IShellGUIInterface>(plugin, kivPlugin::kEditorId);
    // Starts as failure, so a missing editor or GUI interface ends in the same error message and
    // exit code as a failed save.
    int written = 1;
    if (editor && gui) {
        gui->attach(nullptr, 0, 0);
        for (int tick = 0; tick < kIdleTicks; ++tick) {
            plugin->idle();
            plugin->guiIdle();
            // No Qt event loop runs in this function, so queued events and repaints are delivered
            // by hand on each tick.
            QCoreApplication::processEvents();
            QThread::msleep(kTickMs);
        }
        const QImage picture = editor->grab().toImage();
        written = picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
        if (written == 0)
            std::printf("%s: %d x %d\n", argv[1], picture.width(), picture.height());
    }
    if (written != 0)
        std::fprintf(stderr, "ormel2-editorshot: cannot write %s\n", argv[1]);
    // Released explicitly because plugin is a raw pointer, and while init and adapter still exist.
    plugin->release();
    return written;
}
