// The preset list over 2000 presets in 40 folders (ten of them with a
// subfolder): a rescan alone, and the menu fill the preset menu runs on
// every opening (which rescans first).

#include "Libs/kivPresetBrowser/src/PresetBrowser.h"
#include "kzShell/kzQtGUI/kzContextMenu.h"
#include "support/ScopedApplication.h"
#include "tools/common/TempDir.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kFolders = 40;
constexpr int kPresetsPerFolder = 50;

// Writes the preset files into a temporary folder and opens a browser on them. Members are
// destroyed in reverse order, so app must stay first to outlive the browser and its menus.
struct PresetTree {
    PresetTree()
    {
        // Must come before the browser is made, because its constructor looks for the folder and
        // scans it.
        qputenv("ProgramFiles", QByteArray::fromStdString(programFiles.path()));
        const QString root = QString::fromStdString(programFiles.path()) + "/Kivvora/Ormel!2/Presets/";
        for (int f = 0; f < kFolders; ++f) {
            QString folder = root + QStringLiteral("Folder %1/").arg(f, 2, 10, QLatin1Char('0'));
            // These ten folders hold no files of their own, and their "Sub" folders share one
            // folder index, so a fill also runs the path for replaced submenus.
            if (f % 4 == 0)
                folder += QStringLiteral("Sub/");
            QDir().mkpath(folder);
            for (int p = 0; p < kPresetsPerFolder; ++p) {
                QFile file(folder + QStringLiteral("Preset %1.tfx").arg(p, 2, 10, QLatin1Char('0')));
                file.open(QIODevice::WriteOnly);
            }
        }
        browser = std::make_unique<PresetBrowser>("Ormel!2", ".tfx", QStringList{QString()}, "Presets");
        // Matches item 60, after the 50 presets of Folder 00, so each rescan repeats the search
        // and the fill has an entry to check.
        browser->setCurrentPath(0, "Folder 01/Preset 10");
    }
    ~PresetTree()
    {
        browser.reset();
        qunsetenv("ProgramFiles");
    }

    ormel2test::ScopedApplication app;
    ormel2test::TempDir programFiles;
    std::unique_ptr<PresetBrowser> browser;
};

void BM_Rescan2000Presets(benchmark::State& state)
{
    PresetTree tree;
    for (auto _ : state)
        tree.browser->rescan();
    state.counters["presets"] = tree.browser->count();
}
BENCHMARK(BM_Rescan2000Presets)->Unit(benchmark::kMillisecond);

void BM_RescanAndFillMenu2000Presets(benchmark::State& state)
{
    PresetTree tree;
    CSolvaneContextMenu menu(nullptr);
    for (auto _ : state) {
        // fillMenu connects the menu each time, so the old connection has to go along with the old
        // entries. Both calls are part of the measured time.
        menu.clear();
        menu.disconnect();
        benchmark::DoNotOptimize(tree.browser->fillMenu(&menu, 0, 1));
    }
    state.counters["presets"] = tree.browser->count();
}
BENCHMARK(BM_RescanAndFillMenu2000Presets)->Unit(benchmark::kMillisecond);

} // namespace
