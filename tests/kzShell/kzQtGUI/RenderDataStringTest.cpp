/*
 * Pins down the text form in which a layer is saved and restored: a header, then entries of a
 * name, a type in brackets and a value, each ended by a semicolon. Most tests pass a string to
 * fromString() and check the fields, the returned position or what toString() writes back. Other
 * headers set the form folder or run a command instead of filling in properties. The last tests
 * cover effects beyond the fields: the shared frame cache, repaint requests to the owner and the
 * order in which entries act.
 */
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/RenderData.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ormel2test::CountingPainter;

const QString kHeader = QStringLiteral("#OBJECT#RenderData:");

// Every key with its default value, in writer order.
const char* const kDefaultString = "#OBJECT#RenderData:"
                                   "fakePixmap[bool]=0;"
                                   "transparentFakePixmap[bool]=0;"
                                   "pixmapAnimation[QString]=;"
                                   "pixmapOffset[QPoint]=0 0;"
                                   "drawIntensity[int]=256;"
                                   "drawMode[RenderMode]=Normal;"
                                   "pixmapAlignment[Alignment]=TopLeft;"
                                   "shadowOffset[QPoint]=0 0;"
                                   "shadowBlur[int]=0;"
                                   "shadowIntensity[int]=0;"
                                   "shadowColor[QColor]=0xff000000;"
                                   "bumpLeft[int]=-1;"
                                   "bumpTop[int]=-1;"
                                   "bumpRight[int]=-1;"
                                   "bumpBottom[int]=-1;"
                                   "bumpShrink[QSize]=0 0;"
                                   "bumpClipMode[int]=0;"
                                   "text[QString]=;"
                                   "textOffset[QPoint]=0 0;"
                                   "textAlignment[Alignment]=TopLeft;"
                                   "textColor[QColor]=0xffffffff;"
                                   "colorTL[QColor]=0xff000000;"
                                   "colorBR[QColor]=0xffffffff;"
                                   "colorIntensity[int]=0;"
                                   "gradientAngle[int]=0;"
                                   "prerender[bool]=0;";

TEST(RenderDataString, FreshLayerWritesEveryKeyWithItsDefaultAndReadsItBack)
{
    RenderData layer;
    EXPECT_EQ(layer.toString(), QString::fromLatin1(kDefaultString));

    RenderData reread;
    // The returned position lies just past the last ';' read, so for a complete string it equals
    // the length.
    EXPECT_EQ(reread.fromString(layer.toString(), true), layer.toString().size());
    EXPECT_EQ(reread.toString(), QString::fromLatin1(kDefaultString));
    EXPECT_TRUE(reread.frames.empty());
    EXPECT_TRUE(reread.pixmapAnimation.isEmpty());
    EXPECT_EQ(reread.shadowColor.rgba(), 0xff000000u);
    EXPECT_EQ(reread.textColor.rgba(), 0xffffffffu);
    EXPECT_EQ(reread.bumpShrink, QSize(0, 0));
    EXPECT_EQ(reread.drawIntensity, 256);
}

TEST(RenderDataString, EveryKeyAndTypeParsesAndWritesBack)
{
    // The keys in reverse writer order, each away from its default.
    const QString input = kHeader +
        "prerender[bool]=0;gradientAngle[int]=45;colorIntensity[int]=200;colorBR[QColor]=0xff0000ff;"
        "colorTL[QColor]=0x80ff0000;textColor[QColor]=0xff9bdf11;textAlignment[Alignment]=BottomRight;"
        "textOffset[QPoint]=7 -1;text[QString]=Save a|cb;bumpClipMode[int]=2;bumpShrink[QSize]=-1 -1;"
        "bumpBottom[int]=4;bumpRight[int]=3;bumpTop[int]=2;bumpLeft[int]=1;shadowColor[QColor]=0x40102030;"
        "shadowIntensity[int]=100;shadowBlur[int]=3;shadowOffset[QPoint]=2 3;pixmapAlignment[Alignment]=CenterRight;"
        "drawMode[RenderMode]=Subtract;drawIntensity[int]=128;pixmapOffset[QPoint]=-2 4;"
        "pixmapAnimation[QString]=png/none/missing.png;transparentFakePixmap[bool]=1;fakePixmap[bool]=1;";
    // The writer keeps its own fixed order whatever order the entries were read in, so two layers
    // with equal values give equal strings.
    const QString expected = kHeader +
        "fakePixmap[bool]=1;transparentFakePixmap[bool]=1;pixmapAnimation[QString]=png/none/missing.png;"
        "pixmapOffset[QPoint]=-2 4;drawIntensity[int]=128;drawMode[RenderMode]=Subtract;"
        "pixmapAlignment[Alignment]=CenterRight;shadowOffset[QPoint]=2 3;shadowBlur[int]=3;"
        "shadowIntensity[int]=100;shadowColor[QColor]=0x40102030;bumpLeft[int]=1;bumpTop[int]=2;"
        "bumpRight[int]=3;bumpBottom[int]=4;bumpShrink[QSize]=-1 -1;bumpClipMode[int]=2;text[QString]=Save a|cb;"
        "textOffset[QPoint]=7 -1;textAlignment[Alignment]=BottomRight;textColor[QColor]=0xff9bdf11;"
        "colorTL[QColor]=0x80ff0000;colorBR[QColor]=0xff0000ff;colorIntensity[int]=200;gradientAngle[int]=45;"
        "prerender[bool]=0;";

    RenderData layer;
    EXPECT_EQ(layer.fromString(input, true), input.size());
    EXPECT_EQ(layer.toString(), expected);
    // A ';' inside a value would end the entry, so it travels as "|c" and is turned back on
    // reading.
    EXPECT_EQ(layer.text, "Save a;b");
    EXPECT_EQ(layer.drawMode, RenderData::Subtract);
    EXPECT_EQ(layer.pixmapAlignment, RenderData::CenterRight);
    // The top byte of 0x80ff0000 is the alpha, 0x80 or 128.
    EXPECT_EQ(layer.colorTL.alpha(), 128);
    EXPECT_EQ(layer.bumpShrink, QSize(-1, -1));
    // The missing image leaves the layer without frames.
    EXPECT_TRUE(layer.frames.empty());

    RenderData reread;
    reread.fromString(expected, true);
    EXPECT_EQ(reread.toString(), expected);
}

// The bar is the escape sign, so it has to be escaped itself: '|' becomes "||" and ';' becomes
// "|c". Thus "a;b|c" is written as 'a', "|c", 'b', "||", 'c'. Without the doubled bar, the "|c"
// already in the text would be read back as a semicolon.
TEST(RenderDataString, EscapedTextsRoundTrip)
{
    struct Case {
        const char* plain;
        const char* escaped;
    };
    const Case cases[] = {{"a;b|c", "a|cb||c"}, {"||", "||||"}, {";;", "|c|c"}, {"plain", "plain"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(StringifyData::escapeValue(c.plain), c.escaped);
        EXPECT_EQ(StringifyData::unescapeValue(c.escaped), c.plain);
    }

    RenderData layer;
    layer.fromString(kHeader + "text[QString]=a|cb||c;", true);
    EXPECT_EQ(layer.text, "a;b|c");
    EXPECT_TRUE(layer.toString().contains("text[QString]=a|cb||c;"));

    // A '|' before anything but 'c' or '|', or at the end, is no escape.
    const Case literal[] = {{"a|x", "a|x"}, {"end|", "end|"}, {"|||c", "|;"}};
    // In this table the first field is the text as it stands in the string and the second is the
    // value read from it. Reading goes from left to right: in "|||c" the first two bars give one
    // '|', and the remaining "|c" gives ';'.
    for (const Case& c : literal) {
        SCOPED_TRACE(c.plain);
        layer.fromString(kHeader + "text[QString]=" + c.plain + ";", true);
        EXPECT_EQ(layer.text, c.escaped);
    }
}

// The result is the position after the last ';' read, or after the header if no entry follows, and
// -1 if an expected header is not matched exactly. The header has 19 characters and
// "bumpLeft[int]=10;" has 17, which gives 36. Without a header the count starts at 0, so an empty
// string gives 0 and not -1.
TEST(RenderDataString, HeadersAndStopPositions)
{
    struct Case {
        const char* text;
        bool withHeader;
        int result;
        int bumpLeft;
    };
    const Case cases[] = {
        {"#OBJECT#RenderData:bumpLeft[int]=10;", true, 36, 10},
        {"#OBJECT#RenderData:", true, 19, -1},
        // The text after the last ';' is ignored.
        {"#OBJECT#RenderData:bumpLeft[int]=10;bumpRight[int]=10", true, 36, 10},
        {"bumpLeft[int]=3;", false, 16, 3},
        {"#OBJECT#RenderData :bumpLeft[int]=10;", true, -1, -1},
        {"#OBJECT#renderdata:bumpLeft[int]=10;", true, -1, -1},
        {"#object#RenderData:bumpLeft[int]=10;", true, -1, -1},
        {"bumpLeft[int]=10;", true, -1, -1},
        {"", true, -1, -1},
        {"", false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh layer for each case makes -1 mean that the field was never touched.
        RenderData layer;
        EXPECT_EQ(layer.fromString(QString::fromLatin1(c.text), c.withHeader), c.result);
        EXPECT_EQ(layer.bumpLeft, c.bumpLeft);
        EXPECT_EQ(layer.bumpRight, -1);
    }
}

TEST(RenderDataString, MalformedEntriesAreSkippedAndBlanksTrimmedAroundNameAndType)
{
    RenderData layer;
    // The first four entries lack a type, a closing bracket, an equals sign and a known name, in
    // that order. Each fails only up to its own ';', so the two after them are still read. Blanks
    // are dropped around the name and type, but those in a text value belong to the value.
    layer.fromString(kHeader +
            "bumpLeft=3;bumpTop[int 4;bumpRight[int] 5;unknown[int]=1;bumpBottom[int] \t= 6;"
            "  text [ QString ]  = hi ;",
        true);
    EXPECT_EQ(layer.bumpLeft, -1);
    EXPECT_EQ(layer.bumpTop, -1);
    EXPECT_EQ(layer.bumpRight, -1);
    EXPECT_EQ(layer.bumpBottom, 6);
    EXPECT_EQ(layer.text, " hi ");
}

// The prefix picks the base, as in a QTextStream with no fixed base: "010" is octal and gives 8,
// "0x" is hexadecimal and "0b" binary. Reading stops at the first character that does not fit, so
// "12abc" gives 12. With no number at all the field becomes 0 and does not keep its default of -1.
// 4294967295 is one less than 2 to the power of 32 and wraps to -1 in 32 bits.
TEST(RenderDataString, NumbersReadAsATextStreamReadsThem)
{
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"010", 8},
        {"0X1A", 26},
        {"0x1a", 26},
        {"0b101", 5},
        {"-7", -7},
        {"+5", 5},
        {" 12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"4294967295", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RenderData layer;
        layer.fromString(kHeader + "bumpLeft[int]=" + c.value + ";", true);
        EXPECT_EQ(layer.bumpLeft, c.expected);
    }

    RenderData layer;
    layer.fromString(kHeader + "pixmapOffset[QPoint]=5;fakePixmap[bool]=2;", true);
    // A missing second coordinate reads as 0.
    EXPECT_EQ(layer.pixmapOffset, QPoint(5, 0));
    // Any number other than 0 counts as true, not just the 1 that the writer uses.
    EXPECT_TRUE(layer.fakePixmap);
}

// The value is read as alpha, red, green and blue, one byte each. Six digits therefore leave the
// alpha at 0, which makes the colour fully transparent and not opaque as in the usual "#rrggbb"
// notation. An empty value also gives 0 and not the opaque black a fresh layer starts with.
TEST(RenderDataString, ColoursTakeAll32BitsWithAlpha)
{
    struct Case {
        const char* value;
        QRgb expected;
    };
    const Case cases[] = {
        {"0xff000000", 0xff000000u},
        {"0xffffffff", 0xffffffffu},
        {"0x80ff0000", 0x80ff0000u},
        {"0xff9bdf11", 0xff9bdf11u},
        {"", 0x00000000u},
        {"0x9bdf11", 0x009bdf11u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RenderData layer;
        layer.fromString(kHeader + "shadowColor[QColor]=" + c.value + ";", true);
        EXPECT_EQ(layer.shadowColor.rgba(), c.expected);
        // Shifting by 24 bits leaves the alpha byte: 0x80ff0000 gives 0x80, or 128.
        EXPECT_EQ(layer.shadowColor.alpha(), static_cast<int>(c.expected >> 24));
    }

    // Alpha 0 is written with the six digits of the colour alone.
    RenderData layer;
    // fromRgba() keeps the alpha, whereas the QColor constructor that takes a QRgb ignores it and
    // makes the colour opaque.
    layer.textColor = QColor::fromRgba(0x009bdf11u);
    EXPECT_TRUE(layer.toString().contains("textColor[QColor]=0x9bdf11;"));
}

TEST(RenderDataString, DrawModeAndAlignmentNames)
{
    struct Mode {
        const char* name;
        RenderData::RenderMode mode;
        const char* written;
    };
    // Names must match exactly, including case and blanks. Anything else falls back to Normal and
    // is written back as Normal, so the unknown name is lost on saving.
    const Mode modes[] = {
        {"Hardlight", RenderData::Hardlight, "Hardlight"},
        {"Subtract", RenderData::Subtract, "Subtract"},
        {"AboveText", RenderData::AboveText, "AboveText"},
        {"Normal", RenderData::Normal, "Normal"},
        {"hardlight", RenderData::Normal, "Normal"},
        {"Hardlight ", RenderData::Normal, "Normal"},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        RenderData layer;
        layer.fromString(kHeader + "drawMode[RenderMode]=" + m.name + ";", true);
        EXPECT_EQ(layer.drawMode, m.mode);
        EXPECT_TRUE(layer.toString().contains(QStringLiteral("drawMode[RenderMode]=") + m.written + ";"));
    }

    // The names stand in the order of their values, three columns for each of three rows, so a
    // value is 3 * row + column. CenterRight is 3 * 1 + 2 = 5. Reordering either this list or the
    // enum breaks the loop below.
    const char* const names[] = {
        "TopLeft",
        "TopCenter",
        "TopRight",
        "CenterLeft",
        "Center",
        "CenterRight",
        "BottomLeft",
        "BottomCenter",
        "BottomRight",
    };
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(RenderData::alignmentFromString(names[i]), i);
        EXPECT_EQ(RenderData::alignmentToString(i), names[i]);
        RenderData layer;
        layer.fromString(kHeader + "textAlignment[Alignment]=" + names[i] + ";", true);
        EXPECT_EQ(layer.textAlignment, i);
    }
    // An unmatched name falls back to TopLeft, which is value 0. In the other direction, a value
    // outside 0 to 8 gives "unknown", which is no alignment name.
    EXPECT_EQ(RenderData::alignmentFromString("Middle"), RenderData::TopLeft);
    EXPECT_EQ(RenderData::alignmentFromString("center"), RenderData::TopLeft);
    EXPECT_EQ(RenderData::alignmentToString(9), "unknown");
    EXPECT_EQ(RenderData::alignmentToString(-1), "unknown");
}

TEST(RenderDataString, InfoSetsTheFormFolderWithATrailingSlash)
{
    RenderData layer;
    // The result counts the info header too: 6 characters for "#INFO:", 20 up to and including the
    // '=', 10 for the folder and 1 for the ';'.
    EXPECT_EQ(layer.fromString("#INFO:FormFolder[QString]=/tmp/forms;", true), 37);
    EXPECT_EQ(layer.formFolder, "/tmp/forms/");
    // A slash already there is not doubled.
    layer.fromString("#INFO:FormFolder[QString]=/tmp/other/;", true);
    EXPECT_EQ(layer.formFolder, "/tmp/other/");
    // An info string sets nothing else.
    layer.fromString("#INFO:bumpLeft[int]=5;", true);
    EXPECT_EQ(layer.bumpLeft, -1);
}

TEST(RenderDataString, ClearCacheCommandEmptiesTheFrameCacheAndKeepsItsRoom)
{
    RenderData::PixmapCache& cache = RenderData::pixmapCache();
    cache.reserve(64);
    // The entry is put in directly, so the test needs neither an image file nor an application.
    cache.emplace(QStringLiteral("test/entry.png"), kzPixmap(2, 2, QImage::Format_ARGB32_Premultiplied));
    RenderData layer;

    // The command word must match exactly. A leading blank or lower case does nothing, and the
    // entry is still there afterwards.
    layer.fromString("#COMMAND: CLEARCACHE;", true);
    layer.fromString("#COMMAND:clearcache;", true);
    EXPECT_EQ(cache.count(QStringLiteral("test/entry.png")), 1u);

    layer.fromString("#COMMAND:CLEARCACHE;", true);
    EXPECT_TRUE(cache.empty());
    // Emptying the cache must keep the reserved room, so swapping in a fresh cache instead of
    // clearing this one would fail here.
    EXPECT_GE(cache.capacity(), 64u);
}

// One string asks for one repaint however many entries it holds, and it does so even when the
// header is refused and no field changes. The setter differs: it asks only when the text really
// changes.
TEST(RenderDataString, ReadingAStringAsksTheOwnerToRepaintWhateverItHeld)
{
    CountingPainter painter;
    RenderData& layer = painter.layer(0);
    layer.fromString(kHeader + "text[QString]=x;bumpLeft[int]=2;", true);
    EXPECT_EQ(painter.repaints, 1);
    layer.fromString("#OBJECT#Other:bumpLeft[int]=9;", true);
    EXPECT_EQ(painter.repaints, 2);
    EXPECT_EQ(layer.bumpLeft, 2);

    layer.setText("x");
    EXPECT_EQ(painter.repaints, 2);
    layer.setText("y");
    EXPECT_EQ(painter.repaints, 3);
    EXPECT_EQ(layer.text, "y");
}

TEST(RenderDataString, EntriesTakeEffectInTheOrderTheyStand)
{
    // The application has to exist before the QWidget below is made.
    ormel2test::skinTestApplication();
    QWidget widget;
    widget.setObjectName("orderButton");
    CountingPainter painter(&widget);
    RenderData& early = painter.layer(0);
    // With the flag already set, the path is stored but its frames are not loaded.
    early.fromString(kHeader + "prerender[bool]=1;pixmapAnimation[QString]=png/SoftDial/softdial0000.png;", true);
    EXPECT_TRUE(early.frames.empty());
    EXPECT_EQ(early.pixmapAnimation, "png/SoftDial/softdial0000.png");

    RenderData& late = painter.layer(1);
    // Here the 65 frames are loaded before the flag arrives, and setting it does not drop them.
    // The writer puts pixmapAnimation before prerender, so a saved layer is read back in this
    // order. Changing the writer's order would leave such layers without frames.
    late.fromString(kHeader + "pixmapAnimation[QString]=png/SoftDial/softdial0000.png;prerender[bool]=1;", true);
    EXPECT_EQ(late.frames.size(), 65u);
    EXPECT_TRUE(late.prerender);
}

} // namespace
