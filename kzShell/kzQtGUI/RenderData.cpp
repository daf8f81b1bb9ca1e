/*
 * Turns a render layer's settings into a property string and back. Reading goes through
 * StringifyData, with setProperty finding each key in a table whose function parses the value from
 * a text stream straight into the layer's fields; fromString then asks the owner for one repaint.
 * Writing emits the same keys in a form those functions can read, so both sides must change
 * together. The layer can live without an owner, in which case repaint requests do nothing. The
 * image cache is the one state shared between layers.
 */
#include "kzShell/kzQtGUI/RenderData.h"

#include "kzShell/kzQtGUI/ChildPainter.h"

#include <QWidget>

#include <iterator>

namespace {

// The position in this table is the value of RenderData::Alignment, so both must keep the same
// order: "Center" stands at 4, as in the enum.
const char* const kAlignmentNames[] = {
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
constexpr int kAlignmentCount = static_cast<int>(std::size(kAlignmentNames));

// One table serves both reading and writing, so a mode added here works in both directions.
struct ModeName {
    RenderData::RenderMode mode;
    const char* name;
};
// Every other text, "Normal" included, reads as Normal.
const ModeName kModeNames[] = {
    {RenderData::Hardlight, "Hardlight"},
    {RenderData::Subtract, "Subtract"},
    {RenderData::AboveText, "AboveText"},
};

// An integer as a text stream reads it: blanks skipped, a sign, and the base
// from the prefix ("0x" 16, "0b" 2, a leading 0 8). A missing or malformed
// number reads as 0. Read wide and cut to 32 bits, so that colours such as
// 0xff000000 keep their bits.
int readInt(QTextStream& in)
{
    qlonglong value = 0;
    in >> value;
    // 0xff000000 is 4278190080, too large for an int. Cut to 32 bits it becomes -16777216, and the
    // cast to QRgb in readColour restores the same bits.
    return static_cast<int>(static_cast<quint32>(value));
}

bool readFlag(QTextStream& in)
{
    return readInt(in) != 0;
}

QPoint readPoint(QTextStream& in)
{
    // Two separate statements fix the order of the reads. As arguments of one QPoint call they
    // could run in either order and swap x and y. A missing second number reads as 0, so "5" gives
    // (5, 0).
    const int x = readInt(in);
    const int y = readInt(in);
    return QPoint(x, y);
}

QColor readColour(QTextStream& in)
{
    QColor colour;
    // setRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore. Alpha
    // must therefore be written out: "0xff8000" has alpha 0 and is fully transparent, "0xffff8000"
    // is opaque.
    colour.setRgba(static_cast<QRgb>(readInt(in)));
    return colour;
}

// The match is exact: "hardlight" or a name with a trailing blank reads as Normal.
RenderData::RenderMode modeFromString(const QString& name)
{
    for (const ModeName& entry : kModeNames) {
        if (name == QLatin1String(entry.name))
            return entry.mode;
    }
    return RenderData::Normal;
}

QString modeToString(RenderData::RenderMode mode)
{
    for (const ModeName& entry : kModeNames) {
        if (mode == entry.mode)
            return QLatin1String(entry.name);
    }
    return QStringLiteral("Normal");
}

QString colourToString(const QColor& colour)
{
    // The prefix makes readInt choose base 16. Leading zeros are dropped without loss: 0x00ff8000
    // is written as "0xff8000" and reads back as the same number.
    return QStringLiteral("0x") + QString::number(colour.rgba(), 16);
}

// Writes x, a blank and y, the order in which readPoint takes them.
QString pointToString(const QPoint& point)
{
    return QString::number(point.x()) + QLatin1Char(' ') + QString::number(point.y());
}

using ApplyKey = void (*)(RenderData&, QTextStream&);
// The functions are lambdas without captures, as a plain function pointer requires. They reach the
// layer only through their first argument.
struct Key {
    const char* name;
    ApplyKey apply;
};

// In the order the keys are tested.
const Key kKeys[] = {
    {"pixmapAnimation", [](RenderData& d, QTextStream& in) { d.setPixmapAnimation(in.readAll()); }},
    {"fakePixmap", [](RenderData& d, QTextStream& in) { d.fakePixmap = readFlag(in); }},
    {"transparentFakePixmap",
        [](RenderData& d, QTextStream& in) {
            const bool transparent = readFlag(in);
            // The fake image is made again on its next use.
            if (transparent != d.transparentFakePixmap)
                d.fakeImage = kzPixmap();
            // Stored last, because the comparison above needs the old value.
            d.transparentFakePixmap = transparent;
        }},
    {"pixmapOffset", [](RenderData& d, QTextStream& in) { d.pixmapOffset = readPoint(in); }},
    {"shadowOffset", [](RenderData& d, QTextStream& in) { d.shadowOffset = readPoint(in); }},
    {"shadowBlur", [](RenderData& d, QTextStream& in) { d.shadowBlur = readInt(in); }},
    {"shadowIntensity", [](RenderData& d, QTextStream& in) { d.shadowIntensity = readInt(in); }},
    {"shadowColor", [](RenderData& d, QTextStream& in) { d.shadowColor = readColour(in); }},
    {"drawIntensity", [](RenderData& d, QTextStream& in) { d.drawIntensity = readInt(in); }},
    {"drawMode", [](RenderData& d, QTextStream& in) { d.drawMode = modeFromString(in.readAll()); }},
    {"pixmapAlignment",
        [](RenderData& d, QTextStream& in) { d.pixmapAlignment = RenderData::alignmentFromString(in.readAll()); }},
    {"bumpLeft", [](RenderData& d, QTextStream& in) { d.bumpLeft = readInt(in); }},
    {"bumpTop", [](RenderData& d, QTextStream& in) { d.bumpTop = readInt(in); }},
    {"bumpRight", [](RenderData& d, QTextStream& in) { d.bumpRight = readInt(in); }},
    {"bumpBottom", [](RenderData& d, QTextStream& in) { d.bumpBottom = readInt(in); }},
    {"bumpShrink",
        [](RenderData& d, QTextStream& in) {
            // The size shares the point format, width first: "4 6" is 4 wide and 6 high.
            const QPoint size = readPoint(in);
            d.bumpShrink = QSize(size.x(), size.y());
        }},
    {"bumpClipMode", [](RenderData& d, QTextStream& in) { d.bumpClipMode = readInt(in); }},
    {"colorTL", [](RenderData& d, QTextStream& in) { d.colorTL = readColour(in); }},
    {"colorBR", [](RenderData& d, QTextStream& in) { d.colorBR = readColour(in); }},
    {"colorIntensity", [](RenderData& d, QTextStream& in) { d.colorIntensity = readInt(in); }},
    {"gradientAngle", [](RenderData& d, QTextStream& in) { d.gradientAngle = readInt(in); }},
    // The repaint after the whole string covers the new text.
    {"text", [](RenderData& d, QTextStream& in) { d.text = in.readAll(); }},
    {"textOffset", [](RenderData& d, QTextStream& in) { d.textOffset = readPoint(in); }},
    {"textAlignment",
        [](RenderData& d, QTextStream& in) { d.textAlignment = RenderData::alignmentFromString(in.readAll()); }},
    {"textColor", [](RenderData& d, QTextStream& in) { d.textColor = readColour(in); }},
    {"prerender",
        [](RenderData& d, QTextStream& in) {
            // The flag is stored before setPixmapAnimation runs, so that the call sees it. The
            // argument passed there refers to the layer's own field, so setPixmapAnimation must
            // not change that field before it has finished with its parameter.
            d.prerender = readFlag(in);
            // Loads the prerendered image; the forms set this key last.
            if (d.prerender)
                d.setPixmapAnimation(d.pixmapAnimation);
        }},
};

} // namespace

// The owner is kept as a plain pointer and is not deleted here; it may be null.
RenderData::RenderData(ChildPainter* layerOwner)
    : owner(layerOwner)
{ }

RenderData::~RenderData() = default;

RenderData::PixmapCache& RenderData::pixmapCache()
{
    // Created on the first call and then shared. A flat_map moves its elements on insertion, so
    // references and iterators into it must not be kept across an insertion or a clear.
    static PixmapCache cache;
    return cache;
}

QString RenderData::className() const
{
    return QStringLiteral("RenderData");
}

QString RenderData::toString() const
{
    return writeProperties();
}

QString RenderData::writeProperties() const
{
    // The qualified call is needed: the layer's own toString calls writeProperties, so an
    // unqualified one would recurse without end.
    QString s = StringifyData::toString();
    // Appends one entry, for example "drawIntensity[int]=256;".
    auto add = [&s](const char* name, const char* type, const QString& value) {
        s += QLatin1String(name);
        s += QLatin1Char('[');
        s += QLatin1String(type);
        s += QLatin1String("]=");
        s += value;
        s += QLatin1Char(';');
    };
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    add("fakePixmap", "bool", flag(fakePixmap));
    add("transparentFakePixmap", "bool", flag(transparentFakePixmap));
    // This path and the layer's text are free text and could hold characters such as ';' that
    // delimit entries, hence the escaping. The other values are numbers or fixed names.
    add("pixmapAnimation", "QString", escapeValue(pixmapAnimation));
    add("pixmapOffset", "QPoint", pointToString(pixmapOffset));
    add("drawIntensity", "int", QString::number(drawIntensity));
    add("drawMode", "RenderMode", modeToString(drawMode));
    add("pixmapAlignment", "Alignment", alignmentToString(pixmapAlignment));
    add("shadowOffset", "QPoint", pointToString(shadowOffset));
    add("shadowBlur", "int", QString::number(shadowBlur));
    add("shadowIntensity", "int", QString::number(shadowIntensity));
    add("shadowColor", "QColor", colourToString(shadowColor));
    add("bumpLeft", "int", QString::number(bumpLeft));
    add("bumpTop", "int", QString::number(bumpTop));
    add("bumpRight", "int", QString::number(bumpRight));
    add("bumpBottom", "int", QString::number(bumpBottom));
    add("bumpShrink", "QSize", pointToString(QPoint(bumpShrink.width(), bumpShrink.height())));
    add("bumpClipMode", "int", QString::number(bumpClipMode));
    add("text", "QString", escapeValue(text));
    add("textOffset", "QPoint", pointToString(textOffset));
    add("textAlignment", "Alignment", alignmentToString(textAlignment));
    add("textColor", "QColor", colourToString(textColor));
    add("colorTL", "QColor", colourToString(colorTL));
    add("colorBR", "QColor", colourToString(colorBR));
    add("colorIntensity", "int", QString::number(colorIntensity));
    add("gradientAngle", "int", QString::number(gradientAngle));
    // Kept last, so that on reading back the image path is already set when this key triggers the
    // loading.
    add("prerender", "bool", flag(prerender));
    return s;
}

int RenderData::fromString(const QString& textToRead, bool withHeader)
{
    const int result = StringifyData::fromString(textToRead, withHeader);
    // Requested once for the whole string, whatever the result, since the key functions mostly
    // just write fields.
    requestRepaint();
    return result;
}

// The type text is ignored; the key alone decides how the value is parsed. The stream must hold
// this one value and no more, because text keys take everything left in it. An unknown key leaves
// the stream unread and returns false.
bool RenderData::setProperty(const QString& name, const QString&, QTextStream& value)
{
    for (const Key& key : kKeys) {
        if (name == QLatin1String(key.name)) {
            key.apply(*this, value);
            return true;
        }
    }
    return false;
}

bool RenderData::info(const QString& name, const QString&, QTextStream& value)
{
    if (name != QLatin1String("FormFolder"))
        return false;
    formFolder = value.readLine();
    // Ensures a closing slash so that names can be appended directly: "skins/forms" becomes
    // "skins/forms/".
    if (!formFolder.endsWith(QLatin1Char('/')))
        formFolder += QLatin1Char('/');
    return true;
}

bool RenderData::command(const QString& word)
{
    if (word == QLatin1String("PRERENDER")) {
        // The result of the writing is dropped: true means that the word was recognised, not that
        // an image was written.
        writePrerenderedImage();
        return true;
    }
    if (word == QLatin1String("CLEARCACHE")) {
        // Empties the cache for all layers in the process, not just this one; the frames vector of
        // a layer is not touched.
        pixmapCache().clear();
        return true;
    }
    return false;
}

void RenderData::setText(const QString& newText)
{
    // An unchanged text costs no repaint, so callers may set it as often as they like.
    if (newText == text)
        return;
    text = newText;
    requestRepaint();
}

int RenderData::alignmentFromString(const QString& name)
{
    // The index found is the enum value itself, so "CenterLeft" gives 3. The comparison is exact,
    // and an unknown name falls back to TopLeft.
    for (int i = 0; i < kAlignmentCount; ++i) {
        if (name == QLatin1String(kAlignmentNames[i]))
            return i;
    }
    return TopLeft;
}

QString RenderData::alignmentToString(int alignment)
{
    // The fields are plain ints, so the range is checked before the table is indexed. The
    // "unknown" written here reads back as TopLeft.
    if (alignment < 0 || alignment >= kAlignmentCount)
        return QStringLiteral("unknown");
    return QLatin1String(kAlignmentNames[alignment]);
}

QWidget* RenderData::ownerWidget() const
{
    return owner ? owner->widget() : nullptr;
}

void RenderData::requestRepaint() const
{
    // Without an owner there is nothing to repaint, so a layer can be configured on its own.
    if (owner)
        owner->scheduleRepaint();
}
