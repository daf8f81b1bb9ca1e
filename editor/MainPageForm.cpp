/*
 * Builds the main page of a four-part instrument editor as a tree of Qt widgets and then describes
 * the look and binding of those widgets as string properties. setupUi creates the widgets at fixed
 * positions, stores pointers to them in the class and finishes by calling retranslateUi, which
 * fills in render strings, targets and label texts. retranslateUi dereferences the stored pointers
 * without a check, so it may run only after the widgets exist; running it again just writes the
 * same properties anew. Per-part widgets sit in arrays indexed from 0, and the tables in the
 * anonymous namespace supply their positions and names by that index. Widgets belong to their Qt
 * parents, so destroying the page destroys them too.
 */
#include "editor/MainPageForm.h"

#include "kzShell/kzQtGUI/CSolvaneComboBox.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzMeter.h"
#include "kzShell/kzQtGUI/kzPoti.h"
#include "kzShell/kzQtGUI/kzPushButton.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVariant>

#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Qt marks the policy the forms name as deprecated; its value stays.
constexpr auto kAdjustToMinimumContentsLength = static_cast<QComboBox::SizeAdjustPolicy>(2);

// Sizes the per-part tables below. Raising it compiles but leaves zero coordinates and null names
// in the new rows, while lowering it fails to compile because the tables then have too many
// initialisers.
constexpr int kParts = Ui_OrmelMainPage::kParts;

// Creates a named child that its Qt parent owns, so callers don't delete it. The default QRect is
// invalid, which skips setGeometry; callers use that for widgets a layout places, such as the
// effect and smart knobs, and for the sheets of a stack.
template <class W> W* make(QWidget* parent, const QString& name, const QRect& geometry = QRect())
{
    auto* const widget = new W(parent);
    widget->setObjectName(name);
    if (geometry.isValid())
        widget->setGeometry(geometry);
    return widget;
}

// With points of 0 the size is left unset, so Qt lets the widget inherit it from its parent;
// family and weight are set explicitly and override the parent's.
QFont arial(int points, bool bold)
{
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    if (points > 0)
        font.setPointSize(points);
    font.setBold(bold);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

// Works on a copy of the widget's palette and writes it back, because palette() hands out a
// constant reference. The Disabled group is left alone, so a disabled label keeps its standard
// colour.
void colour(QWidget* widget, const QColor& text)
{
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, text);
    widget->setPalette(palette);
}

// Leaves the text empty: captionStack sets it directly afterwards, while the labels made in
// setupUi get theirs in retranslateUi.
QLabel* label(QWidget* parent, const QString& name, const QRect& geometry, int points, const QColor& text)
{
    QLabel* const l = make<QLabel>(parent, name, geometry);
    l->setFont(arial(points, true));
    colour(l, text);
    return l;
}

// Joins a picture path and further entries into one render string. The path gets its semicolon
// here, but entries in more must bring their own: FaderHandle.png with "pixmapOffset[QPoint]=0 2;"
// ends as "FaderHandle.png;pixmapOffset[QPoint]=0 2;".
QString pixmap(const QString& path, const QString& more = QString())
{
    return QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=") + path + QLatin1Char(';') + more;
}

// Stores the value under a name looked up at run time. Qt turns an undeclared name into a dynamic
// property, so a misspelt name gives no compile error.
void set(QObject* object, const char* name, const QString& value)
{
    object->setProperty(name, QVariant(value));
}

// Writes the strings for both button states together. Callers pass the same string twice where the
// two states should look alike, as with the part arrows.
void offOn(QObject* button, const QString& off, const QString& on)
{
    set(button, "renderOffData", off);
    set(button, "renderOnData", on);
}

// Maps part 0 to 'A' and part 3 to 'D'. The letter goes into object names and picture folders,
// whereas names and targets starting with P count the same parts from 1.
QChar letter(int part)
{
    return QLatin1Char(static_cast<char>('A' + part));
}

// Rows are 71 pixels apart, with a few deviations in the form.
struct RowPlaces {
    // Holds y coordinates on the page for one part. The light value also places the Pan, FX1 and
    // FX2 dials; nameLabels serves the MIDI and PART captions, columnLabels the LEVEL, PAN and FX
    // ones.
    int power, select, channel, loadFrame, meter, fader, light, play, arp, mod, subPage, labels, nameLabels,
        columnLabels;
};
// Values follow the field order of RowPlaces, so reordering the fields would move widgets without
// a compile error. The step is not computed because it varies: power goes 132, 203, 274, but
// channel goes 138, 208, 279.
const RowPlaces kRows[kParts] = {
    {132, 156, 138, 137, 135, 148, 129, 132, 148, 164, 136, 183, 180, 181},
    {203, 227, 208, 208, 206, 219, 200, 203, 220, 235, 207, 254, 251, 252},
    {274, 298, 279, 279, 277, 290, 271, 274, 290, 305, 278, 325, 322, 323},
    {345, 369, 350, 350, 348, 361, 342, 345, 361, 376, 349, 396, 393, 394},
};
// The index decides the part, not the number in the name: entry 0 is named P2_Channel, yet
// retranslateUi binds it to P1_CHANNEL. Look these boxes up through the Channel array rather than
// by object name.
const char* const kChannelNames[kParts] = {"P2_Channel", "P1_Channel", "P3_Channel", "P4_Channel"};
const char* const kLoadFrameNames[kParts] = {"kzFrame_3", "kzFrame_5", "kzFrame_7", "kzFrame_9"};
const char* const kLightNames[kParts] = {"kzFrame_2", "kzFrame_4", "kzFrame_6", "kzFrame_8"};
// The numbers run in a zigzag down the rows (8 and 7, 5 and 6, 4 and 3, 1 and 2), so they are
// listed here instead of being computed from the part index.
const char* const kDecNames[kParts] = {"kzPushButton_8", "kzPushButton_5", "kzPushButton_4", "kzPushButton_1"};
const char* const kIncNames[kParts] = {"kzPushButton_7", "kzPushButton_6", "kzPushButton_3", "kzPushButton_2"};
// Horizontal offset of the small automation light on each Power button; part index 2 yields
// "pixmapOffset[QPoint]=10 1;" in retranslateUi.
const int kPowerLightX[kParts] = {7, 8, 10, 13};

// One caption above or below a sub-page column. The name is a base that captionStack extends with
// a part suffix, and the text is the source string for translation.
struct ColumnLabel {
    const char* name;
    int x;
    int width;
    const char* text;
};
// Positions count from the left edge of the caption stack, which setupUi makes 209 pixels wide. PB
// RANGE ends exactly there, at 165 + 44 = 209, as does the last DEPTH caption at 181 + 28.
const ColumnLabel kPlayLabels[] = {{"trFineLabel", 8, 37, "TR/FINE"}, {"hiLoLabel", 61, 45, "HI/LO KEY"},
    {"vmLabel", 111, 54, "VOICE MODE"}, {"pbRangeLabel", 165, 44, "PB RANGE"}};
const ColumnLabel kArpLabels[] = {{"onLabel", 15, 15, "ON"}, {"latchLabel", 51, 34, "LATCH"},
    {"modeLabel", 115, 24, "MODE"}, {"rateLabel", 175, 21, "RATE"}};
const ColumnLabel kModLabels[] = {{"modWheelLabel", 1, 60, "MOD WHEEL"}, {"rateDepthLabel", 64, 22, "RATE"},
    {"mwDepthLabel", 90, 28, "DEPTH"}, {"pressureLabel", 128, 44, "PRESSURE"}, {"prDepthLabel", 181, 28, "DEPTH"}};

// The three smart knob tables run in parallel by knob index, so an entry must be moved in all of
// them at once. Targets are passed on verbatim, including their mixed case.
const char* const kSmartTargets[Ui_OrmelMainPage::kSmartKnobs] = {
    "ATTACK", "DECAY", "Release", "CUTOFF", "ENV_DEPTH", "FINE_TUNE"};
const char* const kSmartCaptions[Ui_OrmelMainPage::kSmartKnobs] = {
    "Attack", "Decay", "Release", "Cutoff", "Env. Depth", "Fine Tune"};
const char* const kSmartPlaceholders[Ui_OrmelMainPage::kSmartKnobs] = {
    "Big", "Big", "Small", "Nice", "Deep", "Correct"};

const QColor kRowLabelColour(34, 38, 28);
const QColor kSectionColour(92, 229, 73);

// The %s is not a QString::arg marker, and this form sets the string on the channel boxes with the
// marker still in it.
const char* const kComboLook = "#OBJECT#RenderData:pixmapAnimation[QString]=png/buttons/DropDownArrow.png;"
                               "pixmapOffset[QPoint]=-2 2;pixmapAlignment[Alignment]=TopRight;text[QString]=%s;"
                               "textAlignment[Alignment]=Center;textColor[QColor]=0xff35df20;";

// Builds the three caption sheets for one part. Part 0 gets plain object names such as playPage
// and later parts a number, as in playPage1, which keeps the names distinct across the page; the
// stack's own name counts from 1 instead.
QStackedWidget* captionStack(QWidget* page, int part, const QRect& geometry)
{
    const QString suffix = part == 0 ? QString() : QString::number(part);
    auto* const stack = make<QStackedWidget>(page, QStringLiteral("part%1Labels").arg(part + 1), geometry);
    const std::pair<const char*, std::vector<ColumnLabel>> pages[] = {
        {"playPage", {std::begin(kPlayLabels), std::end(kPlayLabels)}},
        {"arpPage", {std::begin(kArpLabels), std::end(kArpLabels)}},
        {"modPage", {std::begin(kModLabels), std::end(kModLabels)}},
    };
    for (const auto& [pageName, labels] : pages) {
        QWidget* const sheet = make<QWidget>(stack, QLatin1String(pageName) + suffix);
        for (const ColumnLabel& c : labels) {
            // The second part's TR/FINE caption is 38 pixels wide instead of 37. The names are
            // compared with strcmp since comparing the pointers would not compare the text.
            const int width = part == 1 && std::strcmp(c.name, "trFineLabel") == 0 ? 38 : c.width;
            QLabel* const l =
                label(sheet, QLatin1String(c.name) + suffix, QRect(c.x, 0, width, 15), 6, kRowLabelColour);
            l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            // These texts are set once at creation, so retranslateUi does not touch them.
            l->setText(QCoreApplication::translate("OrmelMainPage", c.text));
        }
        // Being a child of the stack is not enough to become a page of it. The order of these
        // calls fixes the indexes: 0 for play, 1 for arp, 2 for mod.
        stack->addWidget(sheet);
    }
    // Starts on the play captions, in step with the Play button that setupUi checks for each part.
    stack->setCurrentIndex(0);
    return stack;
}

} // namespace

// The order of creation matters: where siblings overlap, the later one is drawn on top and
// receives the mouse first, and Qt's default tab order follows it as well. That is why loops over
// the parts are split and part A's Pan and fader are made apart from the others.
void Ui_OrmelMainPage::setupUi(QWidget* page)
{
    // A name the caller has already given is kept.
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("OrmelMainPage"));
    // The page has no layout of its own, so the coordinates below are meant for exactly this size
    // and do not scale with the window.
    page->resize(860, 501);
    // Children inherit this font, and those given a font of their own override it.
    page->setFont(arial(0, false));

    MasterLevelKnob = make<kzPoti>(page, QStringLiteral("MasterLevelKnob"), QRect(743, 14, 76, 74));
    Pan[0] = make<kzPoti>(page, QStringLiteral("P1_Pan"), QRect(392, kRows[0].light, 61, 60));

    kzFrame_1 = make<kzFrame>(page, QStringLiteral("kzFrame_1"), QRect(215, 428, 429, 54));
    QFont effectFont = arial(7, false);
    effectFont.setKerning(true);
    effectFont.setStyleStrategy(QFont::PreferDefault);
    kzFrame_1->setFont(effectFont);
    // Both preset boxes and the two knob frames are children of kzFrame_1, so their coordinates
    // are relative to it and they inherit the effect font.
    FX1_PRESET_BOX = make<CSolvaneComboBox>(kzFrame_1, QStringLiteral("FX1_PRESET_BOX"), QRect(0, 0, 204, 13));
    FX2_PRESET_BOX = make<CSolvaneComboBox>(kzFrame_1, QStringLiteral("FX2_PRESET_BOX"), QRect(225, 0, 204, 13));
    kzFrame_11 = make<kzFrame>(kzFrame_1, QStringLiteral("kzFrame_11"), QRect(0, 19, 204, 37));
    kzFrame_12 = make<kzFrame>(kzFrame_1, QStringLiteral("kzFrame_12"), QRect(225, 19, 204, 37));
    for (kzFrame* frame : {kzFrame_11, kzFrame_12}) {
        frame->setMinimumWidth(204);
        // Constructing the layout with the frame installs it there, which is what lets the
        // addWidget calls below reach it through layout().
        auto* const box = new QHBoxLayout(frame);
        box->setObjectName(frame == kzFrame_11 ? QStringLiteral("hboxLayout") : QStringLiteral("hboxLayout1"));
        box->setSpacing(0);
        // Of the 204 pixels, 184 remain between the margins; two knobs share them in kzFrame_11
        // and three in kzFrame_12.
        box->setContentsMargins(10, 0, 10, 0);
    }
    FX1_SendParam1 = make<kzPoti>(kzFrame_11, QStringLiteral("FX1_SendParam1"));
    FX1_SendParam2 = make<kzPoti>(kzFrame_11, QStringLiteral("FX1_SendParam2"));
    FX2_SendParam1 = make<kzPoti>(kzFrame_12, QStringLiteral("FX2_SendParam1"));
    FX2_SendParam2 = make<kzPoti>(kzFrame_12, QStringLiteral("FX2_SendParam2"));
    FX1_ToFx2 = make<kzPoti>(kzFrame_12, QStringLiteral("FX1_ToFx2"));
    kzFrame_11->layout()->addWidget(FX1_SendParam1);
    kzFrame_11->layout()->addWidget(FX1_SendParam2);
    kzFrame_12->layout()->addWidget(FX2_SendParam1);
    kzFrame_12->layout()->addWidget(FX2_SendParam2);
    kzFrame_12->layout()->addWidget(FX1_ToFx2);

    SmartKnobFrame = make<kzFrame>(page, QStringLiteral("SmartKnobFrame"), QRect(131, 34, 421, 56));
    SmartKnobFrame->setMinimumWidth(406);
    auto* const smartBox = new QHBoxLayout(SmartKnobFrame);
    smartBox->setObjectName(QStringLiteral("hboxLayout2"));
    smartBox->setSpacing(0);
    smartBox->setContentsMargins(0, 0, 0, 0);
    for (int m = 0; m < kSmartKnobs; ++m) {
        SmartKnob[m] = make<kzPoti>(SmartKnobFrame, QStringLiteral("SmartKnob%1").arg(m + 1));
        SmartKnob[m]->setFont(arial(0, false));
        smartBox->addWidget(SmartKnob[m]);
    }

    // Holds addresses of the members so that the loop can assign them. Rows of 17 pixels adjoin
    // without a gap: the last button, EasySmart, sits at 11 + 17 * 4 = 79.
    kzPushButton** const top[] = {&ASmart, &BSmart, &CSmart, &DSmart, &EasySmart};
    const char* const topNames[] = {"ASmart", "BSmart", "CSmart", "DSmart", "EasySmart"};
    for (int i = 0; i < 5; ++i) {
        *top[i] = make<kzPushButton>(page, QLatin1String(topNames[i]), QRect(16, 11 + 17 * i, 50, 17));
        (*top[i])->setCheckable(true);
    }
    // Easy is the only one of the five checked at the start. No button group is set up here to
    // keep them exclusive.
    EasySmart->setChecked(true);

    for (int p = 0; p < kParts; ++p)
        LevelMeter[p] =
            make<kzMeter>(page, QStringLiteral("Part%1LevelMeter").arg(letter(p)), QRect(292, kRows[p].meter, 91, 16));
    // Made after the meters so that the fader lies over them: in part A the meter covers y 135 to
    // 150 and the fader starts at 148.
    LevelFader[0] = make<kzFader>(page, QStringLiteral("PartALevelFader"), QRect(279, kRows[0].fader, 118, 34));
    kzMeter_1 = make<kzMeter>(page, QStringLiteral("kzMeter_1"), QRect(825, 21, 5, 64));
    kzMeter_2 = make<kzMeter>(page, QStringLiteral("kzMeter_2"), QRect(835, 21, 5, 64));

    for (int p = 0; p < kParts; ++p) {
        Power[p] = make<kzPushButton>(page, QStringLiteral("%1Power").arg(letter(p)), QRect(0, kRows[p].power, 71, 24));
        // Must come before setChecked, because a Qt button ignores setChecked while it is not
        // checkable.
        Power[p]->setCheckable(true);
        Power[p]->setChecked(true);
        Select[p] =
            make<kzPushButton>(page, QStringLiteral("%1Select").arg(letter(p)), QRect(0, kRows[p].select, 71, 24));
        Select[p]->setCheckable(true);
    }
    // Part A starts as the selected part, while the Power buttons of all four start checked.
    Select[0]->setChecked(true);
    for (int p = 0; p < kParts; ++p) {
        const QChar l = letter(p);
        // The height fills the gap down to the Arp button: in the second part that is 220 - 203 =
        // 17, in the other parts 16.
        Play[p] =
            make<kzPushButton>(page, QStringLiteral("%1Play").arg(l), QRect(795, kRows[p].play, 61, p == 1 ? 17 : 16));
        Arp[p] = make<kzPushButton>(page, QStringLiteral("%1Arp").arg(l), QRect(795, kRows[p].arp, 61, 16));
        // The extra pixel for the last two parts brings the lower edge to the line of the name
        // captions, for example 305 + 17 = 322; the first two parts reach theirs with 16.
        Mod[p] =
            make<kzPushButton>(page, QStringLiteral("%1Mod").arg(l), QRect(795, kRows[p].mod, 61, p >= 2 ? 17 : 16));
        for (kzPushButton* b : {Play[p], Arp[p], Mod[p]})
            b->setCheckable(true);
        Play[p]->setChecked(true);
    }

    MidiChannelDisplay = make<kzFrame>(page, QStringLiteral("MidiChannelDisplay"), QRect(71, 58, 55, 23));
    MidiChannelDisplay->setFont(arial(12, true));

    for (int p = 0; p < kParts; ++p) {
        // The load button, the name and the arrows are children of this frame, so their
        // coordinates are relative to it and moving a row's frame moves them along.
        LoadFrame[p] = make<kzFrame>(page, QLatin1String(kLoadFrameNames[p]), QRect(107, kRows[p].loadFrame, 161, 39));
        LoadButton[p] =
            make<kzPushButton>(LoadFrame[p], QStringLiteral("Part%1LoadButton").arg(letter(p)), QRect(0, 0, 161, 18));
        LoadButton[p]->setMaximumHeight(18);
        LoadButton[p]->setFont(p == 0 ? arial(8, false) : arial(0, false));
        Name[p] = make<kzFrame>(LoadFrame[p], QStringLiteral("P%1_Name").arg(p + 1), QRect(0, 20, 151, 19));
        Name[p]->setFont(arial(0, true));
        // The name field spans x 0 to 150 and the arrows begin at 147, so they have to be created
        // after it to stay on top at its right end.
        DecPart[p] = make<kzPushButton>(LoadFrame[p], QLatin1String(kDecNames[p]), QRect(147, 22, 7, 15));
        IncPart[p] = make<kzPushButton>(LoadFrame[p], QLatin1String(kIncNames[p]), QRect(155, 22, 7, 15));
    }
    for (int p = 1; p < kParts; ++p)
        Pan[p] = make<kzPoti>(page, QStringLiteral("P%1_Pan").arg(p + 1), QRect(392, kRows[p].light, 61, 60));
    for (int p = 0; p < kParts; ++p) {
        // The three dials of a row stand 63 pixels apart (392, 455, 518) and share the y
        // coordinate of the level light.
        Fx1[p] = make<kzPoti>(page, QStringLiteral("P%1_FX1").arg(p + 1), QRect(455, kRows[p].light, 61, 60));
        Fx2[p] = make<kzPoti>(page, QStringLiteral("P%1_FX2").arg(p + 1), QRect(518, kRows[p].light, 61, 60));
    }
    FX1_Power = make<kzPushButton>(page, QStringLiteral("FX1_Power"), QRect(175, 421, 38, 21));
    FX2_Power = make<kzPushButton>(page, QStringLiteral("FX2_Power"), QRect(646, 421, 38, 21));
    for (kzPushButton* b : {FX1_Power, FX2_Power})
        b->setCheckable(true);

    infoEdit = make<QPlainTextEdit>(page, QStringLiteral("infoEdit"), QRect(566, 30, 163, 64));
    infoEdit->setFrameShape(QFrame::NoFrame);
    infoEdit->setFrameShadow(QFrame::Plain);
    infoEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette infoPalette = infoEdit->palette();
    // An alpha of 0 for the base lets the page background show through the text field. The
    // Disabled group, set below, gets an opaque grey instead.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        infoPalette.setColor(group, QPalette::Text, QColor(53, 223, 32));
        infoPalette.setColor(group, QPalette::Base, QColor(255, 255, 255, 0));
    }
    infoPalette.setColor(QPalette::Disabled, QPalette::Text, QColor(106, 104, 100));
    infoPalette.setColor(QPalette::Disabled, QPalette::Base, QColor(212, 208, 200));
    infoEdit->setPalette(infoPalette);

    for (int p = 0; p < kParts; ++p) {
        Channel[p] = make<CSolvaneComboBox>(page, QLatin1String(kChannelNames[p]), QRect(68, kRows[p].channel, 37, 39));
        Channel[p]->setFont(arial(10, true));
    }
    for (CSolvaneComboBox* box : {Channel[0], Channel[1], Channel[2], Channel[3], FX1_PRESET_BOX, FX2_PRESET_BOX})
        box->setSizeAdjustPolicy(kAdjustToMinimumContentsLength);

    MidiLabel = make<kzFrame>(page, QStringLiteral("MidiLabel"), QRect(71, 37, 55, 20));
    MidiLabel->setFont(arial(0, true));
    for (int p = 0; p < kParts; ++p) {
        SubPageParent[p] =
            make<kzFrame>(page, QStringLiteral("P%1SubPageParent").arg(p + 1), QRect(590, kRows[p].subPage, 206, 41));
        // Pins the size, so that content placed in the frame later cannot stretch it.
        SubPageParent[p]->setFixedSize(206, 41);
        SubPageParent[p]->setFont(arial(0, true));
    }
    for (int p = 0; p < kParts; ++p) {
        LevelLight[p] = make<kzFrame>(page, QLatin1String(kLightNames[p]), QRect(382, kRows[p].light, 16, 16));
        // These three properties are set here and not in retranslateUi, which gives the lights
        // only their pictures and the target they share with the fader of the same part.
        LevelLight[p]->setProperty("position", 0);
        LevelLight[p]->setProperty("automation", -1);
        LevelLight[p]->setProperty("automationLayer", 4);
    }
    for (int p = 0; p < kParts; ++p)
        Labels[p] = captionStack(page, p, QRect(589, kRows[p].labels, 209, 10));
    for (int p = 1; p < kParts; ++p)
        LevelFader[p] =
            make<kzFader>(page, QStringLiteral("Part%1LevelFader").arg(letter(p)), QRect(279, kRows[p].fader, 118, 34));

    for (int p = 0; p < kParts; ++p) {
        const QChar l = letter(p);
        const RowPlaces& r = kRows[p];
        // These labels have no member pointers. retranslateUi finds them again by object name,
        // such as AMidiLabel, so the names here and in its table must agree. The letter in front
        // also keeps them apart from the page's own MidiLabel and LevelLabel.
        const std::pair<const char*, QRect> rowLabels[] = {
            {"MidiLabel", QRect(76, r.nameLabels, 50, 16)},
            {"PartLabel", QRect(171, r.nameLabels, 50, 16)},
            {"LevelLabel", QRect(323, r.columnLabels, 50, 16)},
            {"PanLabel", QRect(413, r.columnLabels, 50, 16)},
            {"Fx1Label", QRect(475, r.columnLabels, 50, 16)},
            {"Fx2Label", QRect(538, r.columnLabels, 50, 16)},
        };
        for (const auto& [name, geometry] : rowLabels)
            label(page, QString(l) + QLatin1String(name), geometry, 6, kRowLabelColour);
    }
    FX1Label = label(page, QStringLiteral("FX1Label"), QRect(191, 440, 30, 16), 6, kRowLabelColour);
    FX2Label = label(page, QStringLiteral("FX2Label"), QRect(653, 440, 30, 16), 6, kRowLabelColour);
    LevelLabel = label(page, QStringLiteral("LevelLabel"), QRect(766, 81, 35, 16), 6, QColor(135, 135, 135));
    InfoLabel = label(page, QStringLiteral("InfoLabel"), QRect(573, 14, 35, 16), 7, kSectionColour);
    SmartKnobsLabel = label(page, QStringLiteral("SmartKnobsLabel"), QRect(71, 14, 100, 16), 7, kSectionColour);

    // Has to wait until every member widget has been created, since it writes to them without null
    // checks.
    retranslateUi(page);
    // Qt connects slots of the page called on_<object name>_<signal> to the children found at this
    // moment. Renaming a widget therefore drops such a connection without a compile error.
    QMetaObject::connectSlotsByName(page);
}

// Apart from translating texts, this assigns the render strings and the targets, so setupUi
// depends on it even when the language stays the same. Words embedded in render strings, such as
// "Category" or the smart knob captions, do not go through translation.
void Ui_OrmelMainPage::retranslateUi(QWidget* page)
{
    // The context name must match the one in the translation files and the one captionStack uses,
    // otherwise the source text is shown.
    const auto tr = [](const char* text) { return QCoreApplication::translate("OrmelMainPage", text); };
    page->setWindowTitle(tr("Form"));
    set(page, "renderData", pixmap(QStringLiteral("png/OrmelBackground.png")));

    MasterLevelKnob->setProperty("automationLayer", 4);
    set(MasterLevelKnob, "renderData",
        pixmap(QStringLiteral("png/OrmelDialBIG/OrmelDial0000.png"),
            QStringLiteral("pixmapOffset[QPoint]=0 -2;pixmapAlignment[Alignment]=Center;")));
    set(MasterLevelKnob, "render4Data",
        pixmap(QStringLiteral("png/Automation/LED_0000.png"), QStringLiteral("pixmapAlignment[Alignment]=TopRight;")));
    set(MasterLevelKnob, "target", QStringLiteral("MASTER_LEVEL"));
    LevelLabel->setText(tr("LEVEL"));
    for (kzMeter* meter : {kzMeter_1, kzMeter_2}) {
        meter->setProperty("faderMode", QStringLiteral("AnimatedFader"));
        set(meter, "renderData", pixmap(QStringLiteral("png/LevelMeters/VerticalLevel0000.png")));
    }
    set(kzMeter_1, "target", QStringLiteral("./idle:186"));
    set(kzMeter_2, "target", QStringLiteral("./idle:187"));

    const char* const topLetters[] = {"A", "B", "C", "D", "Easy"};
    // Same order as topLetters, because the index picks the picture: entry 4 gives TopEasyOff.png
    // and TopEasyOn.png.
    kzPushButton* const top[] = {ASmart, BSmart, CSmart, DSmart, EasySmart};
    for (int i = 0; i < 5; ++i)
        offOn(top[i], pixmap(QStringLiteral("png/buttons/top/Top%1Off.png").arg(QLatin1String(topLetters[i]))),
            pixmap(QStringLiteral("png/buttons/top/Top%1On.png").arg(QLatin1String(topLetters[i]))));
    SmartKnobsLabel->setText(tr("SMART KNOBS"));
    set(MidiLabel, "renderData",
        QStringLiteral("#OBJECT#RenderData:text[QString]=MIDI;textAlignment[Alignment]=Center;"
                       "textColor[QColor]=0xff35df20;"));
    set(MidiChannelDisplay, "renderData",
        QStringLiteral("#OBJECT#RenderData:text[QString]=04;textAlignment[Alignment]=Center;"
                       "textColor[QColor]=0xff3bdf20;"));
    // A smart knob carries two texts: the caption at the bottom in render2Data and the placeholder
    // 10 pixels above it in render3Data.
    for (int m = 0; m < kSmartKnobs; ++m) {
        kzPoti* const knob = SmartKnob[m];
        knob->setProperty("automationLayer", 4);
        set(knob, "renderData",
            pixmap(QStringLiteral("png/SoftDial/softdial0000.png"),
                QStringLiteral("pixmapOffset[QPoint]=0 1;pixmapAlignment[Alignment]=TopCenter;")));
        set(knob, "render2Data",
            QStringLiteral("#OBJECT#RenderData:text[QString]=%1;textAlignment[Alignment]=BottomCenter;"
                           "textColor[QColor]=0xff3bdf20;")
                .arg(QLatin1String(kSmartCaptions[m])));
        set(knob, "render3Data",
            QStringLiteral("#OBJECT#RenderData:text[QString]=%1;textOffset[QPoint]=0 -10;"
                           "textAlignment[Alignment]=BottomCenter;textColor[QColor]=0xff3bdf20;")
                .arg(QLatin1String(kSmartPlaceholders[m])));
        set(knob, "render4Data",
            pixmap(QStringLiteral("png/SoftAutomation/SoftAutomation0000.png"),
                QStringLiteral("pixmapOffset[QPoint]=19 0;pixmapAlignment[Alignment]=TopCenter;")));
        set(knob, "render5Data",
            pixmap(QStringLiteral("png/SoftAutomation/SoftAutomationOff.png"),
                QStringLiteral("pixmapOffset[QPoint]=19 0;pixmapAlignment[Alignment]=TopCenter;")));
        set(knob, "target", QLatin1String(kSmartTargets[m]));
    }
    InfoLabel->setText(tr("INFO"));

    for (int p = 0; p < kParts; ++p) {
        const QString n = QString::number(p + 1);
        // For p = 2 the folder becomes png/buttons/parts/C/ and the prefix below P3_, so the
        // target of that Power button reads P3_ON.
        const QString folder = QStringLiteral("png/buttons/parts/%1/").arg(letter(p));
        const QString prefix = QStringLiteral("P") + n + QLatin1Char('_');

        Power[p]->setProperty("automationLayer", 4);
        offOn(
            Power[p], pixmap(folder + QStringLiteral("PowerOff.png")), pixmap(folder + QStringLiteral("PowerOn.png")));
        set(Power[p], "render4Data",
            pixmap(QStringLiteral("png/SmallAutomationLight/AutoLEDsmall00.png"),
                QStringLiteral("pixmapOffset[QPoint]=%1 1;pixmapAlignment[Alignment]=CenterLeft;")
                    .arg(kPowerLightX[p])));
        set(Power[p], "target", prefix + QStringLiteral("ON"));
        offOn(Select[p], pixmap(folder + QStringLiteral("Off.png")), pixmap(folder + QStringLiteral("On.png")));

        set(Channel[p], "renderData", QLatin1String(kComboLook));
        set(Channel[p], "target", prefix + QStringLiteral("CHANNEL"));

        const QString loadLook = pixmap(QStringLiteral("png/buttons/DropDownArrow.png"),
            QStringLiteral("pixmapOffset[QPoint]=0 2;pixmapAlignment[Alignment]=TopRight;text[QString]=Category;"
                           "textOffset[QPoint]=7 0;textAlignment[Alignment]=CenterLeft;textColor[QColor]=0xff3bdf20;"));
        // Both states share one look. The user numbers below run from 162 to 165 for the load
        // buttons and from 166 to 169 for the names; a fifth part would give its load button the
        // number of the first name.
        offOn(LoadButton[p], loadLook, loadLook);
        set(LoadButton[p], "target", QStringLiteral("./user:%1|./OrmelController/ShowPartLoadMenu").arg(162 + p));
        set(Name[p], "renderData",
            QStringLiteral("#OBJECT#RenderData:text[QString]=Part;textOffset[QPoint]=7 0;"
                           "textAlignment[Alignment]=CenterLeft;textColor[QColor]=0xff3bdf20;"));
        set(Name[p], "target", QStringLiteral("./OrmelController/ShowPartLoadMenu|./user:%1").arg(166 + p));
        const QString left =
            pixmap(QStringLiteral("png/Arrows/LeftArrow.png"), QStringLiteral("pixmapAlignment[Alignment]=Center;"));
        const QString right =
            pixmap(QStringLiteral("png/Arrows/RightArrow.png"), QStringLiteral("pixmapAlignment[Alignment]=Center;"));
        offOn(DecPart[p], left, left);
        offOn(IncPart[p], right, right);
        set(DecPart[p], "target", QStringLiteral("./OrmelController/DecP%1Part").arg(n));
        set(IncPart[p], "target", QStringLiteral("./OrmelController/IncP%1Part").arg(n));

        // The part meters use idle 182 to 185, directly before the 186 and 187 of the two meters
        // next to the master knob, so this block has no room for another part.
        LevelMeter[p]->setProperty("faderMode", QStringLiteral("AnimatedFader"));
        set(LevelMeter[p], "renderData",
            pixmap(QStringLiteral("png/LevelMeters/Level0000.png"),
                QStringLiteral("pixmapAlignment[Alignment]=CenterLeft;")));
        set(LevelMeter[p], "target", QStringLiteral("./idle:%1").arg(182 + p));

        kzFader* const fader = LevelFader[p];
        fader->setProperty("horizontal", true);
        fader->setProperty("beginHandleOffset", 20);
        fader->setProperty("endHandleOffset", 20);
        fader->setProperty("automationLayer", 4);
        if (p == 0)
            fader->setProperty("automation", -1);
        set(fader, "renderData",
            pixmap(QStringLiteral("png/Fader/FaderHandle.png"), QStringLiteral("pixmapOffset[QPoint]=0 2;")));
        set(fader, "target", prefix + QStringLiteral("LEVEL"));

        set(LevelLight[p], "render4Data", pixmap(QStringLiteral("png/Automation/LED_0000.png")));
        set(LevelLight[p], "render5Data",
            pixmap(QStringLiteral("png/Automation/LEDOff2.png"), QStringLiteral("pixmapAlignment[Alignment]=Center;")));
        set(LevelLight[p], "target", prefix + QStringLiteral("LEVEL"));

        // Raises the dial lights of the two middle parts by one pixel. The shift goes into both
        // render4Data and render5Data, which keeps the two pictures aligned; the first and last
        // part add nothing to the string.
        const QString lightShift = p == 1 || p == 2 ? QStringLiteral("pixmapOffset[QPoint]=0 -1;") : QString();
        const std::pair<kzPoti*, const char*> knobs[] = {{Pan[p], "PanDial/PanOrmelDial0000.png"},
            {Fx1[p], "OrmelDialSMALL/OrmelDial0000.png"}, {Fx2[p], "OrmelDialSMALL/OrmelDial0000.png"}};
        // Parallel to the knobs table above: index 0 is Pan with its own dial picture, and 1 and 2
        // are the effect sends, giving targets such as P1_PAN and P1_FX2.
        const char* const knobTargets[] = {"PAN", "FX1", "FX2"};
        for (int k = 0; k < 3; ++k) {
            kzPoti* const knob = knobs[k].first;
            knob->setProperty("automation", -1);
            knob->setProperty("automationLayer", 4);
            set(knob, "renderData",
                pixmap(QStringLiteral("png/") + QLatin1String(knobs[k].second),
                    QStringLiteral("pixmapOffset[QPoint]=-1 -2;pixmapAlignment[Alignment]=Center;")));
            set(knob, "render4Data",
                pixmap(QStringLiteral("png/Automation/LED_0000.png"),
                    lightShift + QStringLiteral("pixmapAlignment[Alignment]=TopRight;")));
            set(knob, "render5Data",
                pixmap(QStringLiteral("png/Automation/LEDOff.png"),
                    lightShift + QStringLiteral("pixmapAlignment[Alignment]=TopRight;")));
            set(knob, "target", prefix + QLatin1String(knobTargets[k]));
        }

        offOn(Play[p], pixmap(folder + QStringLiteral("PlayOff.png")), pixmap(folder + QStringLiteral("PlayOn.png")));
        offOn(Arp[p], pixmap(folder + QStringLiteral("ArpOff.png")), pixmap(folder + QStringLiteral("ArpOn.png")));
        offOn(Mod[p], pixmap(folder + QStringLiteral("ModOff.png")), pixmap(folder + QStringLiteral("ModOn.png")));
        set(SubPageParent[p], "renderData", pixmap(QStringLiteral("png/SubpageBackgrounds/PlayBackground.png")));
    }
    for (int p = 0; p < kParts; ++p) {
        QWidget* const page0 = page;
        const QChar l = letter(p);
        const std::pair<const char*, const char*> texts[] = {{"MidiLabel", "MIDI"}, {"PartLabel", "PART"},
            {"LevelLabel", "LEVEL"}, {"PanLabel", "PAN"}, {"Fx1Label", "FX 1"}, {"Fx2Label", "FX 2"}};
        // The search covers direct children only, which is where setupUi puts these labels, and so
        // skips the caption stacks. A label that is not found is passed over and keeps its empty
        // text.
        for (const auto& [name, text] : texts)
            if (auto* const rowLabel =
                    page0->findChild<QLabel*>(QString(l) + QLatin1String(name), Qt::FindDirectChildrenOnly))
                rowLabel->setText(tr(text));
    }

    set(FX1_PRESET_BOX, "renderData",
        QStringLiteral("#OBJECT#RenderData:pixmapAlignment[Alignment]=Center;text[QString]=%s;"
                       "textAlignment[Alignment]=Center;textColor[QColor]=0xff35df20;"));
    set(FX2_PRESET_BOX, "renderData", FX1_PRESET_BOX->property("renderData").toString());
    set(FX1_PRESET_BOX, "target", QStringLiteral("FX1_PRESET"));
    set(FX2_PRESET_BOX, "target", QStringLiteral("FX2_PRESET"));
    // Both knobs of an effect share a second target after the bar, fx1c or fx2c. FX1_ToFx2 has a
    // single target, and both that target and its caption give the direction as FX2 to FX1.
    const std::pair<kzPoti*, const char*> effectKnobs[] = {{FX1_SendParam1, "FX1_KNOB1|./user:fx1c"},
        {FX1_SendParam2, "FX1_KNOB2|./user:fx1c"}, {FX2_SendParam1, "FX2_KNOB1|./user:fx2c"},
        {FX2_SendParam2, "FX2_KNOB2|./user:fx2c"}, {FX1_ToFx2, "FX2_TO_FX1"}};
    // FX1_ToFx2 gets the fixed caption "To FX1", while for the other four the %1 is replaced by a
    // literal %s that stays in the render string.
    for (const auto& [knob, target] : effectKnobs) {
        knob->setProperty("automation", -1);
        knob->setProperty("automationLayer", 4);
        set(knob, "renderData",
            pixmap(QStringLiteral("png/FXSoftDial/softdial0000.png"),
                QStringLiteral("pixmapOffset[QPoint]=0 1;pixmapAlignment[Alignment]=TopCenter;text[QString]=%1;"
                               "textAlignment[Alignment]=BottomCenter;textColor[QColor]=0xff35df20;")
                    .arg(knob == FX1_ToFx2 ? QStringLiteral("To FX1") : QStringLiteral("%s"))));
        set(knob, "render4Data",
            pixmap(QStringLiteral("png/SoftAutomation/SoftAutomation0000.png"),
                QStringLiteral("pixmapOffset[QPoint]=12 0;pixmapAlignment[Alignment]=TopCenter;")));
        set(knob, "render5Data",
            pixmap(QStringLiteral("png/SoftAutomation/SoftAutomationOff.png"),
                QStringLiteral("pixmapOffset[QPoint]=12 0;pixmapAlignment[Alignment]=TopCenter;")));
        set(knob, "target", QLatin1String(target));
    }
    // The last field continues an entry begun in the loop, so it has to start with the offset: "5
    // 1;" becomes "pixmapOffset[QPoint]=5 1;". FX1 measures its light from the left edge and FX2
    // from the right, hence the negative -3.
    const std::tuple<kzPushButton*, const char*, const char*, const char*> powers[] = {
        {FX1_Power, "FX1", "pixmapAlignment[Alignment]=TopRight;", "5 1;pixmapAlignment[Alignment]=CenterLeft;"},
        {FX2_Power, "FX2", "", "-3 1;pixmapAlignment[Alignment]=CenterRight;"}};
    for (const auto& [button, name, align, light] : powers) {
        button->setProperty("paramChangeMode", QStringLiteral("None"));
        button->setProperty("automationLayer", 4);
        // The empty alignment of FX2 leaves a render string with only the picture path, whereas
        // FX1 is aligned to the top right.
        offOn(button,
            pixmap(QStringLiteral("png/buttons/FX/%1PowerOff.png").arg(QLatin1String(name)), QLatin1String(align)),
            pixmap(QStringLiteral("png/buttons/FX/%1PowerOn.png").arg(QLatin1String(name)), QLatin1String(align)));
        set(button, "render4Data",
            pixmap(QStringLiteral("png/SmallAutomationLight/AutoLEDsmall00.png"),
                QStringLiteral("pixmapOffset[QPoint]=") + QLatin1String(light)));
        set(button, "target", QLatin1String(name) + QStringLiteral("_ON"));
    }
    FX1Label->setText(tr("FX1"));
    FX2Label->setText(tr("FX2"));
}
