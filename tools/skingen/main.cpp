// ormel2-skingen OUTDIR: draws every image the editor's forms name into
// OUTDIR/png/... and lists them in OUTDIR/skin.qrc for the resource compiler.
// Sizes follow the widgets' geometry; the same program writes the same files.
#include "Drawing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainterPath>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

using namespace skingen;

namespace {

// An odd count leaves a frame in the exact middle: 65 frames make 64 steps over the 270 degree
// sweep, about 4.2 degrees apiece, with frame 32 halfway.
constexpr int kKnobFrames = 65;
// Shared by the horizontal meter and the fader track. 31 frames give 30 steps, so frame 15 of the
// meter is lit to 15 / 30, half its length.
constexpr int kLevelFrames = 31;
constexpr int kVerticalLevelFrames = 20;
constexpr int kSwitchFrames = 7;
constexpr int kEditorWidth = 860;
constexpr int kPageHeight = 501;
constexpr int kFooterHeight = 36;
// Rows start at kRowTop + kRowPitch * row, which gives 129, 200, 271 and 342. A larger top or
// pitch pushes the last row towards the bottom panel that mainBackground draws at 414.
constexpr int kRowTop = 129;
constexpr int kRowPitch = 71;
// Indexed by part number 0 to 3. The letter becomes both a folder name and a button label, so
// changing one here also moves that part's files.
const char* const kPartLetters[] = {"A", "B", "C", "D"};

// Collects the output of one run. save() writes an image and remembers its path, and
// writeResourceList() turns the remembered paths into the list, so it has to come after the last
// save. A failed save does not stop the run; it is kept in m_ok and reported at the end.
class SkinWriter {
public:
    explicit SkinWriter(const QString& root)
        : m_root(root)
    { }

    // The path is relative to the output directory, and the same text goes into the resource list.
    // Paths are not checked for repeats: saving to one twice would overwrite the picture but list
    // and count it twice.
    void save(const QString& path, const QImage& image)
    {
        const QString file = m_root.filePath(path);
        // The parent folder is made on demand, so callers can name new subfolders freely. mkpath
        // also succeeds when the folder already exists, which lets the program run again into the
        // same directory.
        if (!QDir().mkpath(QFileInfo(file).path()) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            // Leaving before the path is added keeps a picture that could not be written out of
            // the list. The run goes on, so one pass reports the other failures too.
            m_ok = false;
            return;
        }
        m_files << path;
    }

    // A numbered strip, file names from first0000 with the given digits.
    template <typename Draw> void strip(const QString& stem, int digits, int frames, Draw&& draw)
    {
        // Numbers are padded with zeros on the left: stem "png/LevelMeters/Level" with 4 digits
        // and i = 7 gives Level0007.png. A number longer than the digits is not cut. draw is
        // called at once, inside the loop, so lambdas may capture the caller's locals by
        // reference.
        for (int i = 0; i < frames; ++i)
            save(stem + QString::number(i).rightJustified(digits, QLatin1Char('0')) + QStringLiteral(".png"), draw(i));
    }

    bool writeResourceList()
    {
        // Sorting makes the list independent of the order in which the write functions run, so
        // they can be rearranged without changing skin.qrc.
        m_files.sort();
        QFile file(m_root.filePath(QStringLiteral("skin.qrc")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return false;
        }
        // Declared after the file, so it is destroyed first and flushes its buffered text while
        // the file is still open.
        QTextStream out(&file);
        out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n";
        // The resource compiler resolves these paths against the folder of skin.qrc, which is the
        // output root, so they serve as file paths and, under the prefix "/", as resource names.
        // They go in without XML escaping, so stems must avoid characters such as '&' and '<'.
        for (const QString& path : m_files)
            out << "    <file>" << path << "</file>\n";
        out << "  </qresource>\n</RCC>\n";
        // The list is written even after a failed save, but the result is then false and main ends
        // with an error.
        return m_ok;
    }

    // Counts pictures that were really written, since failed saves never reach m_files.
    int count() const { return m_files.size(); }

private:
    QDir m_root;
    QStringList m_files;
    // Goes from true to false on the first failed save and is not set back.
    bool m_ok = true;
};

// Draws a plain panel with sunken display fields. The insets are in the image's own pixels and are
// painted in list order over the fill; an empty list leaves the bare panel.
QImage insetPanel(int width, int height, const QList<QRect>& insets)
{
    QImage image = blankImage(width, height);
    QPainter painter;
    beginPainter(painter, image);
    painter.fillRect(image.rect(), Palette::panel());
    for (const QRect& inset : insets)
        drawFlatPanel(painter, inset, 3.0, Palette::display(), Palette::panelEdge(), 1.0);
    // The painter shares the function's scope with the image, so it is ended by hand before the
    // image is handed on. Where the painter sits in an inner block, as for the fader handle, the
    // closing brace does this.
    painter.end();
    return image;
}

// Paints one part row into the page, using page coordinates. It expects the background to be
// filled already, because it covers just its own plate.
void drawRow(QPainter& painter, int row)
{
    // The plate begins 2 pixels above the row and is 4 shorter than the pitch, which leaves a gap
    // of 4. Row 0 covers 127 to 194 and row 1 starts at 198.
    const int top = kRowTop + kRowPitch * row - 2;
    drawFlatPanel(
        painter, QRectF(2, top, kEditorWidth - 4, kRowPitch - 4), 5.0, Palette::panel(), Palette::panelEdge(), 1.0);
    // The light strip under the row's captions.
    painter.fillRect(QRectF(6, top + 52, kEditorWidth - 12, 12), Palette::strip());
    // The insets count from the row itself, not from the plate. In row 0 the lowest one ends at
    // 129 + 9 + 39 = 177, just above the light strip that starts at 127 + 52 = 179.
    const int y = kRowTop + kRowPitch * row;
    for (const QRect& inset : {QRect(68, y + 9, 37, 39), QRect(107, y + 8, 161, 39), QRect(292, y + 6, 91, 16)})
        drawFlatPanel(painter, inset, 3.0, Palette::display(), Palette::panelEdge(), 1.0);
}

// Paints from back to front: the gradient over the whole page, then the panels, then the fields on
// them. A later call covers an earlier one, so the order matters.
QImage mainBackground()
{
    QImage image = blankImage(kEditorWidth, kPageHeight);
    QPainter painter;
    beginPainter(painter, image);
    QLinearGradient fill(0, 0, 0, kPageHeight);
    fill.setColorAt(0.0, QColor(38, 42, 35));
    fill.setColorAt(1.0, Palette::base());
    painter.fillRect(image.rect(), fill);
    drawFlatPanel(painter, QRectF(4, 4, kEditorWidth - 8, 118), 6.0, Palette::panel(), Palette::panelEdge(), 1.0);
    for (const QRect& inset : {QRect(71, 58, 55, 23), QRect(566, 30, 163, 64), QRect(823, 19, 19, 68)})
        drawFlatPanel(painter, inset, 3.0, Palette::display(), Palette::panelEdge(), 1.0);
    // The four rows fill 127 to 407, between the top panel, which ends at 122, and the bottom
    // panel, which starts at 414.
    for (int row = 0; row < 4; ++row)
        drawRow(painter, row);
    drawFlatPanel(painter, QRectF(168, 414, 524, 78), 6.0, Palette::panel(), Palette::panelEdge(), 1.0);
    // The pads must come before the insets below. The left pad, 186 to 226 across and 439 to 453
    // down, reaches under the inset that starts at x = 215 and ends at y = 442, and the inset has
    // to cover that corner.
    for (const QRect& pad : {QRect(186, 439, 40, 14), QRect(648, 439, 40, 14)})
        painter.fillRect(pad, Palette::strip());
    for (const QRect& inset : {QRect(215, 427, 204, 15), QRect(440, 427, 204, 15)})
        drawFlatPanel(painter, inset, 3.0, Palette::display(), Palette::panelEdge(), 1.0);
    painter.end();
    return image;
}

void writeKnobs(SkinWriter& skin)
{
    struct Knob {
        const char* stem;
        int size;
        KnobStyle style;
    };
    // Both soft dials use the file name softdial and are kept apart by their folders alone, so a
    // stem needs its folder to stay unique.
    const Knob knobs[] = {
        {"png/OrmelDialBIG/OrmelDial", 64, KnobStyle::Big},
        {"png/OrmelDialSMALL/OrmelDial", 44, KnobStyle::Small},
        {"png/PanDial/PanOrmelDial", 44, KnobStyle::Pan},
        {"png/SoftDial/softdial", 32, KnobStyle::Soft},
        {"png/FXSoftDial/softdial", 24, KnobStyle::Soft},
    };
    for (const Knob& knob : knobs) {
        skin.strip(QLatin1String(knob.stem), 4, kKnobFrames,
            [&](int i) { return knobFrame(knob.size, knob.style, i, kKnobFrames); });
    }
}

void writeMetersAndLights(SkinWriter& skin)
{
    skin.strip(QStringLiteral("png/LevelMeters/Level"), 4, kLevelFrames,
        [](int i) { return meterFrame(91, 8, false, i, kLevelFrames); });
    skin.strip(QStringLiteral("png/LevelMeters/VerticalLevel"), 4, kVerticalLevelFrames,
        [](int i) { return meterFrame(5, 64, true, i, kVerticalLevelFrames); });
    // Frame 0 has the handle at the top, so the numbers run downwards here, while VerticalLevel
    // fills upwards from the bottom.
    skin.strip(QStringLiteral("png/ModPageLevel/Level"), 4, kLevelFrames,
        [](int i) { return faderTrackFrame(21, 36, i, kLevelFrames); });
    QImage handle = blankImage(12, 28);
    {
        QPainter painter;
        beginPainter(painter, handle);
        drawPlate(painter, handle.rect(), 2.0, Palette::metal(), Palette::metalDark(), QColor(16, 18, 15));
        painter.setPen(QPen(Palette::accent(), 1.5));
        painter.drawLine(QPointF(6, 5), QPointF(6, 23));
    }
    skin.save(QStringLiteral("png/Fader/FaderHandle.png"), handle);

    struct Light {
        const char* stem;
        int digits;
        int size;
    };
    // The frame number is the LightState value itself, so LED_0000 is Off and LED_0003 is
    // ReadWrite. A new state needs the enum and kLightStates changed together. The small light has
    // 2 digits in its names: AutoLEDsmall00 to AutoLEDsmall03.
    const Light lights[] = {
        {"png/Automation/LED_", 4, 8},
        {"png/SoftAutomation/SoftAutomation", 4, 6},
        {"png/SmallAutomationLight/AutoLEDsmall", 2, 5},
        {"png/ModPageLevel/Automation/LED_", 4, 5},
    };
    for (const Light& light : lights) {
        skin.strip(QLatin1String(light.stem), light.digits, kLightStates,
            [&](int i) { return automationLight(light.size, static_cast<LightState>(i)); });
    }
    // These repeat frame 0 of the matching strips at the same size, under separate names.
    skin.save(QStringLiteral("png/Automation/LEDOff.png"), automationLight(8, LightState::Off));
    skin.save(QStringLiteral("png/Automation/LEDOff2.png"), automationLight(8, LightState::Off));
    skin.save(QStringLiteral("png/SoftAutomation/SoftAutomationOff.png"), automationLight(6, LightState::Off));
}

// Starts from a button without a label and paints the symbol and the letter side by side. At 71 x
// 24 the symbol is centred at about (29.8, 13) with radius 4.8, and the letter at about (48.3,
// 12), 6 grid steps of 2 pixels or 12 pixels tall.
QImage powerButton(int width, int height, bool on, const QString& letter)
{
    QImage image = button(width, height, on, QString(), 1.0);
    QPainter painter;
    beginPainter(painter, image);
    const QColor colour = on ? Palette::glyphOn() : Palette::glyph();
    drawPowerSymbol(painter, QPointF(width * 0.42, height / 2.0 + 1.0), height / 5.0, colour);
    drawGlyphText(painter, letter, QPointF(width * 0.68, height / 2.0), 2.0, colour);
    painter.end();
    return image;
}

void writePartButtons(SkinWriter& skin)
{
    const char* const tops[] = {"A", "B", "C", "D", "Easy"};
    for (const char* top : tops) {
        const QString name = QStringLiteral("png/buttons/top/Top") + QLatin1String(top);
        // The file name keeps the spelling of the table while the label is upper-cased:
        // TopEasyOn.png shows EASY.
        const QString label = QString::fromLatin1(top).toUpper();
        skin.save(name + QStringLiteral("Off.png"), button(50, 17, false, label, 1.5));
        skin.save(name + QStringLiteral("On.png"), button(50, 17, true, label, 1.5));
    }
    for (int part = 0; part < 4; ++part) {
        const QString letter = QLatin1String(kPartLetters[part]);
        const QString folder = QStringLiteral("png/buttons/parts/") + letter + QLatin1Char('/');
        for (const bool on : {false, true}) {
            const QString state = on ? QStringLiteral("On.png") : QStringLiteral("Off.png");
            skin.save(folder + QStringLiteral("Power") + state, powerButton(71, 24, on, letter));
            // Here the state is the whole file name, so part A's label button becomes
            // png/buttons/parts/A/On.png or Off.png.
            skin.save(folder + state, button(71, 24, on, QStringLiteral("PART ") + letter, 1.5));
            // The form gives row B's Play button and rows C and D's Mod button one more row.
            skin.save(folder + QStringLiteral("Play") + state, button(61, part == 1 ? 17 : 16, on, "PLAY", 1.2));
            skin.save(folder + QStringLiteral("Arp") + state, button(61, 16, on, "ARP", 1.2));
            skin.save(folder + QStringLiteral("Mod") + state, button(61, part >= 2 ? 17 : 16, on, "MOD", 1.2));
        }
    }
    // FX1 and FX2 get identical pictures under different names. The symbol sits 1 pixel below the
    // middle of the 21 pixel height, as in powerButton.
    for (const char* fx : {"FX1", "FX2"}) {
        for (const bool on : {false, true}) {
            QImage image = button(38, 21, on, QString(), 1.0);
            QPainter painter;
            beginPainter(painter, image);
            drawPowerSymbol(painter, QPointF(19, 11.5), 4.5, on ? Palette::glyphOn() : Palette::glyph());
            painter.end();
            skin.save(QStringLiteral("png/buttons/FX/") + QLatin1String(fx) + QStringLiteral("Power") +
                    (on ? QStringLiteral("On.png") : QStringLiteral("Off.png")),
                image);
        }
    }
}

void writeSmallIcons(SkinWriter& skin)
{
    QImage arrow = blankImage(7, 5);
    {
        QPainter painter;
        beginPainter(painter, arrow);
        // drawTriangle points only left or right, so the downward arrow is built as a path: the
        // full top edge, then the tip at the middle of the bottom.
        QPainterPath path;
        path.moveTo(0, 0);
        path.lineTo(7, 0);
        path.lineTo(3.5, 5);
        path.closeSubpath();
        painter.fillPath(path, Palette::accent());
    }
    skin.save(QStringLiteral("png/buttons/DropDownArrow.png"), arrow);
    for (const bool right : {false, true}) {
        QImage image = blankImage(5, 9);
        QPainter painter;
        beginPainter(painter, image);
        drawTriangle(painter, QPointF(2.5, 4.5), 5.0, right, Palette::accent());
        painter.end();
        skin.save(
            right ? QStringLiteral("png/Arrows/RightArrow.png") : QStringLiteral("png/Arrows/LeftArrow.png"), image);
    }
    for (const bool plus : {false, true}) {
        QImage image = blankImage(5, 5);
        // This painter skips beginPainter and so has no antialiasing. The bars lie on whole
        // pixels, row 2 and column 2 of a 5 x 5 image, which makes the plus exactly symmetrical.
        QPainter painter(&image);
        painter.fillRect(QRect(0, 2, 5, 1), Palette::accent());
        if (plus)
            painter.fillRect(QRect(2, 0, 1, 5), Palette::accent());
        painter.end();
        skin.save(plus ? QStringLiteral("png/buttons/updown/PlusIcon.png")
                       : QStringLiteral("png/buttons/updown/MinusIcon.png"),
            image);
    }
}

// The three backgrounds share one size, 206 x 41, and their insets must stay within it; the
// rightmost one of the Mod page ends exactly at 185 + 21 = 206.
void writeSubPages(SkinWriter& skin)
{
    skin.save(QStringLiteral("png/SubpageBackgrounds/PlayBackground.png"),
        insetPanel(206, 41,
            {QRect(167, 0, 37, 39), QRect(112, 0, 51, 20), QRect(112, 22, 51, 19), QRect(1, 22, 51, 19),
                QRect(1, 0, 51, 20), QRect(57, 0, 51, 20), QRect(57, 22, 51, 19)}));
    skin.save(QStringLiteral("png/SubpageBackgrounds/ArpBackground.png"),
        insetPanel(206, 41, {QRect(92, 21, 67, 20), QRect(166, 1, 39, 39)}));
    skin.save(QStringLiteral("png/SubpageBackgrounds/ModBackground.png"),
        insetPanel(206, 41,
            {QRect(0, 0, 57, 20), QRect(0, 21, 57, 20), QRect(65, 0, 21, 40), QRect(93, 0, 21, 40),
                QRect(185, 0, 21, 40), QRect(119, 21, 58, 20)}));
    for (const bool on : {false, true}) {
        // On and off are two separate strips with the same file names, Button0000 to Button0006,
        // told apart by the folder.
        const QString stem = on ? QStringLiteral("png/buttons/SubPageOnOff/On/Button")
                                : QStringLiteral("png/buttons/SubPageOnOff/Off/Button");
        skin.strip(stem, 4, kSwitchFrames, [&](int i) { return switchFrame(41, on, i, kSwitchFrames); });
    }
}

// The two variants differ in the browser field alone. The edge line is painted after the gradient,
// which would otherwise cover it.
QImage footerFrame(bool withBrowser)
{
    QImage image = blankImage(kEditorWidth, kFooterHeight);
    QPainter painter;
    beginPainter(painter, image);
    QLinearGradient fill(0, 0, 0, kFooterHeight);
    fill.setColorAt(0.0, Palette::panel());
    fill.setColorAt(1.0, Palette::base());
    painter.fillRect(image.rect(), fill);
    painter.fillRect(QRect(0, 0, kEditorWidth, 1), Palette::panelEdge());
    if (withBrowser)
        drawFlatPanel(painter, QRectF(244, 5, 343, 25), 4.0, Palette::base(), Palette::panelEdge(), 1.0);
    painter.end();
    return image;
}

QImage arrowButton(int width, int height, bool right)
{
    QImage image = button(width, height, false, QString(), 1.0);
    QPainter painter;
    beginPainter(painter, image);
    // Dividing by 2.0 keeps the half pixel: the 23 wide button has its centre at 11.5, where
    // integer division would give 11 and shift the triangle.
    drawTriangle(painter, QPointF(width / 2.0, height / 2.0), 7.0, right, Palette::glyph());
    painter.end();
    return image;
}

QImage display(int width, int height)
{
    QImage image = blankImage(width, height);
    QPainter painter;
    beginPainter(painter, image);
    // In the 40 pixel wide picture the two corners of radius 8 leave 24 middle columns, the part
    // of a plate that can be repeated along x.
    drawPlate(painter, image.rect(), 8.0, Palette::display(), QColor(24, 36, 18), Palette::accentDim());
    painter.end();
    return image;
}

void writeFooter(SkinWriter& skin)
{
    skin.save(QStringLiteral("png/Footer/FooterFrame.png"), footerFrame(true));
    skin.save(QStringLiteral("png/Footer/FooterFrameNoBrowser.png"), footerFrame(false));
    skin.save(QStringLiteral("png/Footer/multidisplay.png"), display(40, 20));
    for (const bool on : {false, true}) {
        const QString state = on ? QStringLiteral("On.png") : QStringLiteral("Off.png");
        skin.save(QStringLiteral("png/Footer/SetupPage") + state, button(57, 21, on, "SETUP", 1.3));
        skin.save(QStringLiteral("png/Footer/ButtonSave") + state, button(41, 21, on, QString(), 1.0));
        skin.save(QStringLiteral("png/Footer/ButtonSquare") + state, button(22, 21, on, QString(), 1.0));
    }
    // The arrows exist in the Off state only, since arrowButton draws on an unlit button. The
    // right one is a pixel wider than the left.
    skin.save(QStringLiteral("png/Footer/ButtonLeftOff.png"), arrowButton(22, 21, false));
    skin.save(QStringLiteral("png/Footer/ButtonRightOff.png"), arrowButton(23, 21, true));
}

QImage dialogPanel(int size, double radius)
{
    QImage image = blankImage(size, size);
    QPainter painter;
    beginPainter(painter, image);
    // The fill has alpha 244 of 255, so it is slightly see-through. The radius has to stay below
    // half the size to leave a flat middle that can tile: 128 with radius 24 leaves 80 pixels, 80
    // with radius 16 leaves 48.
    drawFlatPanel(painter, image.rect(), radius, QColor(34, 38, 31, 244), Palette::accentDim(), 2.0);
    painter.end();
    return image;
}

void writeDialogs(SkinWriter& skin)
{
    skin.save(QStringLiteral("png/Setup/GloamSetupBackground.png"), dialogPanel(128, 24.0));
    skin.save(QStringLiteral("png/DialogBackground.png"), dialogPanel(80, 16.0));
    for (const bool on : {false, true}) {
        const QString state = on ? QStringLiteral("On.png") : QStringLiteral("Off.png");
        skin.save(QStringLiteral("png/Setup/SetupX") + state, button(16, 16, on, "X", 1.2));
        // SetupPageButton is written twice, 30 x 24 here and 100 x 25 directly under png, so the
        // folder decides which size a form gets.
        skin.save(QStringLiteral("png/Setup/SetupPageButton") + state, button(30, 24, on, QString(), 1.0));
        skin.save(QStringLiteral("png/SetupPageButton") + state, button(100, 25, on, QString(), 1.0));
    }
}

} // namespace

// Returns 2 for wrong usage, 1 when the directory, a picture or the list could not be written, and
// 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(root)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // No application object is created: painting into a QImage works without one, but drawing text
    // with fonts would not. Files already in the directory are not removed, so an old picture can
    // remain there without being listed.
    SkinWriter skin(root);
    skin.save(QStringLiteral("png/OrmelBackground.png"), mainBackground());
    writeKnobs(skin);
    writeMetersAndLights(skin);
    writePartButtons(skin);
    writeSmallIcons(skin);
    writeSubPages(skin);
    writeFooter(skin);
    writeDialogs(skin);
    // Has to stay last, because it lists just what has been saved so far and also gives the result
    // of the earlier saves.
    if (!skin.writeResourceList())
        return 1;
    std::printf("wrote %d skin images to %s\n", skin.count(), argv[1]);
    return 0;
}
