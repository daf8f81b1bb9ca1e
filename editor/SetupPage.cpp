/*
 * Builds the MIDI assignment form from nested widgets and gives them their looks and actions as
 * string properties. Constructing a page runs setupUi, which creates the widgets, keeps their
 * pointers and ends in retranslateUi, which fills in texts, layer strings and targets. Both
 * functions walk one table for the three box buttons, so a button's position, label and action are
 * changed in one place. A registration object hands the page's creator function to the page
 * factory.
 */
#include "editor/SetupPage.h"

#include "kiv/Factory.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzPushButton.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QVariant>

namespace {

// The Qt parent deletes the widget, so the returned pointer must not be deleted by the form as
// well.
template <class W> W* makeWidget(QWidget* parent, const char* name)
{
    auto* const widget = new W(parent);
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QFont font(const char* family, int points, bool bold)
{
    QFont f;
    f.setFamily(QString::fromUtf8(family));
    f.setPointSize(points);
    f.setBold(bold);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

QVariant text(const QString& s)
{
    return QVariant(s);
}

// The layer string of a box button in its off or on look.
QString boxButtonLook(const char* label, bool on)
{
    // The three-argument arg fills all places in one pass, so a percent sign in a label is not
    // taken for another place. For "Load" and on, the string names SetupPageButtonOn.png, has the
    // text Load and gets the black textColor entry; in the off look %3 vanishes.
    return QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/Setup/SetupPageButton%1.png;"
                          "pixmapAlignment[Alignment]=Center;bumpLeft[int]=10;bumpRight[int]=10;"
                          "text[QString]=%2;textOffset[QPoint]=0 -1;textAlignment[Alignment]=Center;%3"
                          "prerender[bool]=1;")
        .arg(QLatin1String(on ? "On" : "Off"), QLatin1String(label),
            QLatin1String(on ? "textColor[QColor]=0xff000000;" : ""));
}

// The member pointer says which field of the form receives the button, so setupUi can store it and
// retranslateUi can find it again without naming each button.
struct BoxButton {
    kzPushButton* Ui_SetupPage::*button;
    const char* name;
    int y;
    const char* label;
    const char* toolTip;
    const char* action;
};

// The order here is the order of creation; y sets the place on screen, so Load (95) stands above
// Save (125) and Reset (155). Steps of 30 with a height of 24 leave gaps of 6.
const BoxButton kBoxButtons[] = {
    {&Ui_SetupPage::resetButton, "resetButton", 155, "Reset", "Click To Reset All MIDI Assignments To Default",
        "ResetAssignments"},
    {&Ui_SetupPage::saveButton, "saveButton", 125, "Save", "Click To Save A MIDI Assignment File", "SaveAssignments"},
    {&Ui_SetupPage::loadButton, "loadButton", 95, "Load", "Click To Load A MIDI Assignment File", "LoadAssignments"},
};

constexpr int kLabelGrey = 187;

Page* createSetupPage(QWidget* parent)
{
    return new SetupPage(parent);
}

const kiv::CFactoryRegistration<PageFactory> g_setupPage("SetupPage", &createSetupPage);

} // namespace

void Ui_SetupPage::setupUi(QWidget* SetupPage)
{
    // A name the caller has already given the page is kept.
    if (SetupPage->objectName().isEmpty())
        SetupPage->setObjectName(QStringLiteral("SetupPage"));
    SetupPage->resize(860, 501);
    background = makeWidget<kzFrame>(SetupPage, "background");
    background->setGeometry(QRect(5, 0, 860, 501));
    SetupBox = makeWidget<kzFrame>(background, "SetupBox");
    SetupBox->setGeometry(QRect(276, 105, 286, 257));
    leaveSetupPage = makeWidget<kzPushButton>(SetupBox, "leaveSetupPage");
    leaveSetupPage->setGeometry(QRect(246, 22, 20, 20));
    leaveSetupPage->setFont(font("Arial", 10, true));
    CCLabel = makeWidget<QLabel>(SetupBox, "CCLabel");
    // The label and the buttons share a centre line: 84 + 119/2 and 118 + 51/2 are both 143.5, the
    // middle of the 286 wide box.
    CCLabel->setGeometry(QRect(84, 64, 119, 18));
    CCLabel->setFont(font("Helvetica", 8, false));
    QPalette palette = CCLabel->palette();
    // The Disabled group is not touched and keeps the colour of the inherited palette.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, QColor(kLabelGrey, kLabelGrey, kLabelGrey));
    CCLabel->setPalette(palette);
    CCLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    for (const BoxButton& entry : kBoxButtons) {
        kzPushButton* const button = makeWidget<kzPushButton>(SetupBox, entry.name);
        button->setGeometry(QRect(118, entry.y, 51, 24));
        button->setFont(font("Arial", 8, false));
        this->*entry.button = button;
    }
    // Must come last: retranslateUi uses the pointers stored above without testing them.
    retranslateUi(SetupPage);
}

void Ui_SetupPage::retranslateUi(QWidget* SetupPage)
{
    SetupPage->setWindowTitle(QCoreApplication::translate("SetupPage", "Form"));
    SetupBox->setProperty("renderData",
        text(QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/Setup/GloamSetupBackground.png;"
                            "bumpLeft[int]=50;bumpTop[int]=50;bumpRight[int]=50;bumpBottom[int]=50;")));
    leaveSetupPage->setProperty("renderOffData",
        text(QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/Setup/SetupXOff.png;"
                            "pixmapAlignment[Alignment]=Center;")));
    leaveSetupPage->setProperty("renderOnData",
        text(QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/Setup/SetupXOn.png;"
                            "pixmapAlignment[Alignment]=Center;")));
    leaveSetupPage->setProperty("target", text(QStringLiteral("./SV_Controller/SetupPage")));
    CCLabel->setText(QCoreApplication::translate("SetupPage", "MIDI ASSIGNMENTS"));
    for (const BoxButton& entry : kBoxButtons) {
        kzPushButton* const button = this->*entry.button;
        button->setToolTip(QCoreApplication::translate("SetupPage", entry.toolTip));
        button->setProperty("renderOffData", text(boxButtonLook(entry.label, false)));
        button->setProperty("renderOnData", text(boxButtonLook(entry.label, true)));
        // The Load button, for example, gets the target "./SV_Controller/LoadAssignments".
        button->setProperty("target", text(QStringLiteral("./SV_Controller/") + QLatin1String(entry.action)));
    }
}

SetupPage::SetupPage(QWidget* parent)
    : FullScreenPage(parent)
{
    setupUi(this);
}
