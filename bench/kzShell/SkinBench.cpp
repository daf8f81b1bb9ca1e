// The skin renderer's costly steps: nine-slice scaling to the editor's page
// size, a cold load of every embedded skin strip into an empty frame cache,
// and drop shadows, whose cost should not grow with the blur radius.
#include "kzShell/kzQtGUI/RenderData.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kPageWidth = 860;
constexpr int kPageHeight = 501;

kzPixmap skinImage(const char* path)
{
    return kzPixmap::loadFromFile(QString::fromLatin1(path));
}

void scaleToPage(benchmark::State& state, const char* path, int margin, int clipMode)
{
    const kzPixmap frame = skinImage(path);
    if (frame.isNull()) {
        state.SkipWithError("skin image missing");
        return;
    }
    RenderData layer;
    layer.bumpLeft = layer.bumpTop = layer.bumpRight = layer.bumpBottom = margin;
    layer.bumpClipMode = clipMode;
    for (auto _ : state) {
        kzPixmap scaled = layer.bumpScale(frame, kPageWidth, kPageHeight);
        benchmark::DoNotOptimize(scaled.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kPageWidth * kPageHeight);
}

// The setup box's background, its 28 x 28 centre tiled.
void BM_BumpScaleTiledToPage(benchmark::State& state)
{
    scaleToPage(state, "png/Setup/GloamSetupBackground.png", 50, 0);
}
BENCHMARK(BM_BumpScaleTiledToPage);

// The dialog background with its margins kept and the rest stretched smoothly.
void BM_BumpScaleStretchedToPage(benchmark::State& state)
{
    scaleToPage(state, "png/DialogBackground.png", 27, 3);
}
BENCHMARK(BM_BumpScaleStretchedToPage);

// The paths a layer names: single images and the first file of each strip.
QStringList layerPaths()
{
    static const QRegularExpression frameNumber(QStringLiteral("([0-9]{2,})\\.png$"));
    static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
    QStringList paths;
    QDirIterator it(QStringLiteral(":/png"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(2);
        const QRegularExpressionMatch number = frameNumber.match(path);
        if (!number.hasMatch() || !number.captured(1).contains(nonZero))
            paths << path;
    }
    paths.sort();
    return paths;
}

void BM_ColdSkinLoad(benchmark::State& state)
{
    const QStringList paths = layerPaths();
    std::size_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RenderData::pixmapCache().clear();
        std::vector<std::unique_ptr<RenderData>> layers;
        for (int i = 0; i < paths.size(); ++i)
            layers.push_back(std::make_unique<RenderData>());
        state.ResumeTiming();
        frames = 0;
        for (int i = 0; i < paths.size(); ++i) {
            layers[static_cast<std::size_t>(i)]->setPixmapAnimation(paths[i]);
            frames += layers[static_cast<std::size_t>(i)]->frames.size();
        }
    }
    state.counters["layers"] = static_cast<double>(paths.size());
    state.counters["images"] = static_cast<double>(frames);
    RenderData::pixmapCache().clear();
}
BENCHMARK(BM_ColdSkinLoad)->Unit(benchmark::kMillisecond);

void BM_DropShadow256(benchmark::State& state)
{
    QImage source(256, 256, QImage::Format_ARGB32_Premultiplied);
    source.fill(0);
    for (int y = 32; y < 224; ++y) {
        for (int x = 32; x < 224; ++x)
            source.setPixel(x, y, qRgba(200, 200, 200, 255));
    }
    const int blur = static_cast<int>(state.range(0));
    for (auto _ : state) {
        kzPixmap shadow = kzPixmap::dropShadow(source, blur, 200, Qt::black);
        benchmark::DoNotOptimize(shadow.constBits());
    }
    state.SetItemsProcessed(state.iterations() * (256 + 2 * blur) * (256 + 2 * blur));
}
BENCHMARK(BM_DropShadow256)->Arg(2)->Arg(32);

} // namespace
