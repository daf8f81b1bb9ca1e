/*
 * Builds the three small sub-pages of a part (play, arpeggiator, modulation) from code. Each
 * setupUi places its widgets at fixed positions and describes their pictures and parameter names
 * in string properties, all written for P1. The constructors then walk the tree from the parent
 * and swap the prefix for the part wanted, so setupUi has to run first. The play page also listens
 * to its part's voice mode and points one combo at a different parameter when that mode changes.
 */
#include "editor/PartSubPages.h"

#include "kzShell/kzQtGUI/CSolvaneComboBox.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/kzMeter.h"
#include "kzShell/kzQtGUI/kzPoti.h"
#include "kzShell/kzQtGUI/kzPushButton.h"

#include <QVariant>

#include <tuple>

namespace {

// Qt marks the policy the forms name as deprecated; its value stays.
constexpr auto kAdjustToMinimumContentsLength = static_cast<QComboBox::SizeAdjustPolicy>(2);

constexpr int kWidth = 206;
constexpr int kHeight = 41;
// Length of the part prefix, as in "P1"; the rest of a target, from the underscore on, is the same
// for all parts.
constexpr int kPrefixLength = 2;

// Creates a widget as a child of the page, which is what lets retargetBelow reach it later.
// Creation order matters too, since that walk visits siblings in the order they were made.
template <class W> W* make(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* const widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    widget->setProperty("automationLayer", 4);
    return widget;
}

void set(QObject* object, const char* name, const QString& value)
{
    object->setProperty(name, QVariant(value));
}

// Describes the small automation light, shifted by dx and dy: light(1, 2) ends in
// "pixmapOffset[QPoint]=1 2;".
QString light(int dx, int dy)
{
    return QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/SmallAutomationLight/AutoLEDsmall00.png;"
                          "pixmapOffset[QPoint]=%1 %2;")
        .arg(dx)
        .arg(dy);
}

void fixedPage(QWidget* page, const char* background)
{
    // Equal minimum and maximum keep a layout from stretching the page; the children have absolute
    // geometry and would not follow a new size.
    page->setMinimumSize(kWidth, kHeight);
    page->setMaximumSize(kWidth, kHeight);
    page->resize(kWidth, kHeight);
    set(page, "renderData",
        QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/SubpageBackgrounds/%1;")
            .arg(QLatin1String(background)));
}

CSolvaneComboBox* combo(QWidget* page, const char* name, const QRect& geometry, const char* target, int lx, int ly)
{
    auto* const box = make<CSolvaneComboBox>(page, name, geometry);
    box->setSizeAdjustPolicy(kAdjustToMinimumContentsLength);
    set(box, "renderData",
        QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/buttons/DropDownArrow.png;"
                       "pixmapOffset[QPoint]=-2 2;pixmapAlignment[Alignment]=TopRight;text[QString]=%s;"
                       "textAlignment[Alignment]=Center;textColor[QColor]=0xff35df20;"));
    set(box, "render4Data", light(lx, ly));
    set(box, "target", QLatin1String(target));
    return box;
}

// A number field with a plus and a minus icon. Both icons take the same iconX, so they share a
// column, and their vertical offsets of -2 and 4 set them apart. The %v in the text survives the
// arg call, which fills only numbered markers such as %1.
kzPoti* upDown(QWidget* page, const char* name, const QRect& geometry, const char* target, int iconX, int lx, int ly)
{
    auto* const field = make<kzPoti>(page, name, geometry);
    set(field, "renderData",
        QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/buttons/updown/PlusIcon.png;"
                       "pixmapOffset[QPoint]=%1 -2;pixmapAlignment[Alignment]=CenterRight;text[QString]=%v;"
                       "textAlignment[Alignment]=Center;textColor[QColor]=0xff35df20;")
            .arg(iconX));
    set(field, "render2Data",
        QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/buttons/updown/MinusIcon.png;"
                       "pixmapOffset[QPoint]=%1 4;pixmapAlignment[Alignment]=CenterRight;")
            .arg(iconX));
    set(field, "render4Data", light(lx, ly));
    set(field, "target", QLatin1String(target));
    return field;
}

// A vertical fader. Its automation light is aligned to the top right corner without an offset, so
// callers pass none, unlike for combo and upDown.
kzFader* modFader(QWidget* page, const char* name, const QRect& geometry, const char* target)
{
    auto* const fader = make<kzFader>(page, name, geometry);
    fader->setProperty("horizontal", false);
    fader->setProperty("inverted", true);
    fader->setProperty("faderMode", QStringLiteral("AnimatedFader"));
    set(fader, "renderData",
        QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/ModPageLevel/Level0000.png;"
                       "pixmapOffset[QPoint]=0 2;"));
    set(fader, "render4Data",
        QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/ModPageLevel/Automation/LED_0000.png;"
                       "pixmapAlignment[Alignment]=TopRight;"));
    set(fader, "target", QLatin1String(target));
    return fader;
}

// Depth first, each object before its children, siblings in creation order.
// False ends the walk.
bool retargetBelow(QObject* object, const QString& prefix, Dispatcher* dispatcher)
{
    for (QObject* child : object->children()) {
        // An object without a target gives an empty string here and is left as it is, but its
        // children are still visited.
        const QString target = child->property("target").toString();
        if (!target.isEmpty()) {
            // For P1 this already holds at the first target of a fresh form, so nothing is
            // rewritten and the names from setupUi stand.
            if (target.left(kPrefixLength) == prefix)
                return false;
            // Done while the child still carries its old target, before the new name is written
            // below.
            if (dispatcher)
                dispatcher->disconnectObject(child);
            // Only the prefix is replaced: "P1_CENT" with prefix "P3" becomes "P3" + "_CENT", that
            // is "P3_CENT".
            child->setProperty("target", QVariant(prefix + target.mid(kPrefixLength)));
        }
        // A false from any depth is passed straight up, so it ends the whole walk and not just
        // this branch.
        if (!retargetBelow(child, prefix, dispatcher))
            return false;
    }
    return true;
}

} // namespace

void retargetForPart(QWidget* parent, const QString& prefix)
{
    // Without a dispatcher the targets are still rewritten; only the disconnecting is left out.
    retargetBelow(parent, prefix, findDispatcher(parent));
}

// PitchBendRange is made first and is therefore the first of the form's targets that the
// retargeting walk meets.
void Ui_PlaySubPage::setupUi(QWidget* page)
{
    fixedPage(page, "PlayBackground.png");
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setBold(true);
    font.setWeight(QFont::Bold);
    page->setFont(font);
    PitchBendRange = combo(page, "PitchBendRange", QRect(167, 0, 37, 39), "P1_BEND_RANGE", 1, 2);
    PitchBendRange->setMaxVisibleItems(20);
    VoiceMode = combo(page, "VoiceMode", QRect(112, 0, 51, 20), "P1_VOICEMODE", 1, 2);
    MonoMode = combo(page, "MonoMode", QRect(112, 22, 51, 20), "P1_POLYPHONY", 1, 1);
    Cent = upDown(page, "Cent", QRect(1, 22, 51, 20), "P1_CENT", -2, 2, 1);
    Semi = upDown(page, "Semi", QRect(1, 0, 51, 20), "P1_SEMI", -2, 2, 2);
    Semi->setProperty("automation", -1);
    HighKey = upDown(page, "HighKey", QRect(57, 0, 51, 20), "P1_HI_KEY", -3, 1, 2);
    LowKey = upDown(page, "LowKey", QRect(57, 22, 51, 20), "P1_LO_KEY", -3, 1, 1);
}

void Ui_ArpSubPage::setupUi(QWidget* page)
{
    fixedPage(page, "ArpBackground.png");
    // Each row names the member that receives the button, its object name, its x position and its
    // target, so one loop can build both buttons alike.
    const std::tuple<kzPushButton * Ui_ArpSubPage::*, const char*, int, const char*> buttons[] = {
        {&Ui_ArpSubPage::OnOff, "OnOff", 0, "P1_ARP_ON"}, {&Ui_ArpSubPage::Latch, "Latch", 46, "P1_ARP_LATCH"}};
    for (const auto& [member, name, x, target] : buttons) {
        kzPushButton* const button = make<kzPushButton>(page, name, QRect(x, 0, 41, 41));
        button->setCheckable(true);
        button->setChecked(false);
        button->setProperty("animationSpeed", 10);
        set(button, "renderOffData",
            QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/buttons/SubPageOnOff/Off/Button0000.png;"));
        set(button, "renderOnData",
            QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/buttons/SubPageOnOff/On/Button0000.png;"));
        set(button, "render4Data",
            QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/SmallAutomationLight/AutoLEDsmall00.png;"
                           "pixmapAlignment[Alignment]=Center;"));
        set(button, "target", QLatin1String(target));
        // Stores the button through the member pointer; without this OnOff and Latch would stay
        // null.
        this->*member = button;
    }
    Mode = combo(page, "Mode", QRect(92, 21, 67, 20), "P1_ARP_MODE", 2, 2);
    Mode->setMaxVisibleItems(20);
    Mode->setMinimumContentsLength(10);
    Rate = combo(page, "Rate", QRect(166, 1, 39, 39), "P1_ARP_RATE", 1, 1);
    Rate->setMaxVisibleItems(20);
    Rate->setMinimumContentsLength(3);
}

void Ui_ModSubPage::setupUi(QWidget* page)
{
    fixedPage(page, "ModBackground.png");
    Wave = combo(page, "Wave", QRect(0, 0, 57, 20), "P1_MW_WAVE", 2, 2);
    Wave->setMaxVisibleItems(20);
    Wave->setMinimumContentsLength(10);
    Destination = combo(page, "Destination", QRect(0, 21, 57, 20), "P1_MW_DEST", 2, 2);
    Rate = modFader(page, "Rate", QRect(65, 0, 21, 40), "P1_MW_RATE");
    Depth = modFader(page, "Depth", QRect(93, 0, 21, 40), "P1_MW_DEPTH");
    kzFader_3 = modFader(page, "kzFader_3", QRect(185, 0, 21, 40), "P1_AT_DEPTH");
    Pressure = combo(page, "Pressure", QRect(119, 21, 58, 20), "P1_AT_DEST", 2, 2);
}

PlaySubPage::PlaySubPage(QWidget* parent, const QString& partPrefix)
    : kzFrame(parent)
    , m_partPrefix(partPrefix)
{
    setupUi(this);
    // The walk starts at the parent, not at this page, so targets on the parent's other children
    // are rewritten as well.
    retargetForPart(parent, partPrefix);
    // Set only after the walk. The page is visited before its own children, so a target already
    // bearing the part's prefix would stop the walk before any of them was changed.
    setProperty("target", QVariant(partPrefix + QStringLiteral("_VOICEMODE")));
}

void PlaySubPage::setValue(double value)
{
    // Exactly 0.5 still counts as 0, the polyphony case.
    voiceModeChanged(value > 0.5 ? 1 : 0);
}

// Points MonoMode at the parameter that fits the voice mode: for part P2, 0 gives "P2_POLYPHONY"
// and any other i gives "P2_MONOMODE". The polyphony case matches what the form starts with.
void PlaySubPage::voiceModeChanged(int i)
{
    // The combo has to leave its old parameter before its target changes; with no dispatcher there
    // is no connection to undo.
    if (Dispatcher* const dispatcher = findDispatcher(this))
        dispatcher->disconnectObject(MonoMode);
    MonoMode->setProperty("target", QVariant(QString()));
    MonoMode->setProperty(
        "target", QVariant(m_partPrefix + (i != 0 ? QStringLiteral("_MONOMODE") : QStringLiteral("_POLYPHONY"))));
}

ArpSubPage::ArpSubPage(QWidget* parent, const QString& partPrefix)
    : kzFrame(parent)
{
    setupUi(this);
    // The base class has already made this page a child of parent, so the walk from there reaches
    // the widgets just built.
    retargetForPart(parent, partPrefix);
}

ModSubPage::ModSubPage(QWidget* parent, const QString& partPrefix)
    : kzFrame(parent)
{
    setupUi(this);
    // As on the other pages, this must follow setupUi, or there would be no targets to rewrite.
    retargetForPart(parent, partPrefix);
}
