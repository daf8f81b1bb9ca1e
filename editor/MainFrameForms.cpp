/*
 * Builds two widget trees: a main frame that holds the plug-in's frame, and the instrument's frame
 * with its page area and footer. Each setupUi creates and names the widgets, sets their geometry,
 * then calls retranslateUi for texts, render data and targets, and last connects slots by name.
 * The render data are strings of name[type]=value entries, and the targets are paths that bind a
 * widget to an action or value. The widgets belong to their Qt parents, so the form classes only
 * point to them.
 */
#include "editor/MainFrameForms.h"

#include "editor/MultiPurposeDisplay.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzPushButton.h"

#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QVariant>

namespace {

QVariant text(const char* utf8)
{
    return QVariant(QString::fromUtf8(utf8));
}

// The type needs a constructor that takes just the parent, which then owns the widget. The name
// must be set here because connecting slots by name relies on it.
template <class W> W* makeWidget(QWidget* parent, const char* name)
{
    auto* const widget = new W(parent);
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QFont footerFont(int pointSize, int weight, bool arial)
{
    QFont font;
    if (arial) {
        font.setFamily(QStringLiteral("Arial"));
        font.setStyleStrategy(QFont::PreferAntialias);
    }
    font.setPointSize(pointSize);
    // setBold changes the weight too, so setWeight has to come last for the exact value to hold.
    font.setBold(weight > QFont::Normal);
    font.setWeight(weight);
    return font;
}

// A footer button that neither toggles nor takes part in a group.
void makePlain(kzPushButton* button, const QFont& font)
{
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // A new policy starts without the height-for-width flag, so it is carried over from the button
    // before the old policy is replaced.
    policy.setHeightForWidth(button->sizePolicy().hasHeightForWidth());
    button->setSizePolicy(policy);
    button->setFont(font);
    // These states are written outright, so the result does not depend on how the button was set
    // up before.
    button->setCheckable(false);
    button->setChecked(false);
    button->setAutoExclusive(false);
}

constexpr int kSmallPoints = 8;
constexpr int kArrowPoints = 13;
constexpr int kNamePoints = 9;

} // namespace

void Ui_MainFrame::setupUi(QWidget* MainFrame)
{
    // A name given by the caller is kept; only an unnamed widget gets the default.
    if (MainFrame->objectName().isEmpty())
        MainFrame->setObjectName(QStringLiteral("MainFrame"));
    MainFrame->resize(80, 46);
    gridLayout = new QGridLayout(MainFrame);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // Zero margins here and in the inner layout let PluginFrame reach the edges of MainFrame,
    // whatever size that takes later.
    gridLayout->setContentsMargins(0, 0, 0, 0);
    MainBg = makeWidget<kzFrame>(MainFrame, "MainBg");
    vboxLayout = new QVBoxLayout(MainBg);
    vboxLayout->setSpacing(0);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setContentsMargins(0, 0, 0, 0);
    PluginFrame = makeWidget<kzFrame>(MainBg, "PluginFrame");
    vboxLayout->addWidget(PluginFrame, 0);
    gridLayout->addWidget(MainBg, 0, 0, 1, 1);

    // The frames must exist by now, since retranslateUi sets properties on MainBg. Connecting
    // slots by name comes after that and searches the named children.
    retranslateUi(MainFrame);
    QMetaObject::connectSlotsByName(MainFrame);
}

// Creates nothing, so it can run again after a change of language, but only once setupUi has made
// the widgets.
void Ui_MainFrame::retranslateUi(QWidget* MainFrame)
{
    MainFrame->setWindowTitle(QCoreApplication::translate("MainFrame", "Form"));
    MainBg->setProperty("renderData",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/visualized.png;pixmapAlignment[Alignment]=Center;"
             "bumpLeft[int]=0;bumpTop[int]=0;bumpRight[int]=0;bumpBottom[int]=0;bumpClipMode[int]=3;"));
}

void Ui_OrmelMainFrame::setupUi(QWidget* OrmelMainFrame)
{
    if (OrmelMainFrame->objectName().isEmpty())
        OrmelMainFrame->setObjectName(QStringLiteral("OrmelMainFrame"));
    // The size equals kWidth by kHeight of CSolvaneGUI. No layout manages the children, so a new
    // size means changing their rectangles by hand.
    OrmelMainFrame->resize(860, 537);
    QFont frameFont;
    frameFont.setFamily(QStringLiteral("Arial"));
    OrmelMainFrame->setFont(frameFont);

    PageFrame = makeWidget<kzFrame>(OrmelMainFrame, "PageFrame");
    PageFrame->setGeometry(QRect(0, 0, 860, 501));
    Footer = makeWidget<kzFrame>(OrmelMainFrame, "Footer");
    // PageFrame covers rows 0 to 500 and Footer rows 500 to 535. They share row 500, where Footer
    // is on top because it was created later.
    Footer->setGeometry(QRect(0, 500, 860, 36));
    Footer->setMinimumSize(QSize(0, 27));
    Footer->setMaximumSize(QSize(65535, 36));

    SetupPage = makeWidget<kzPushButton>(Footer, "SetupPage");
    SetupPage->setGeometry(QRect(527, 7, 57, 21));
    SetupPage->setCheckable(true);
    SetupPage->setAutoExclusive(false);

    MultiDisplay = makeWidget<MultiPurposeDisplay>(Footer, "MultiDisplay");
    // The display ends at 334 + 193 = 527, just where SetupPage begins; moving one means moving
    // the other.
    MultiDisplay->setGeometry(QRect(334, 8, 193, 20));
    QFont displayFont;
    displayFont.setFamily(QStringLiteral("Arial"));
    displayFont.setStyleStrategy(QFont::PreferAntialias);
    MultiDisplay->setFont(displayFont);

    PresetSave = makeWidget<kzPushButton>(Footer, "PresetSave");
    // The three preset buttons touch: 247 + 41 = 288, 288 + 22 = 310, and 310 + 23 = 333, one
    // pixel short of the display.
    PresetSave->setGeometry(QRect(247, 7, 41, 21));
    makePlain(PresetSave, footerFont(kSmallPoints, QFont::Normal, false));
    PresetLeft = makeWidget<kzPushButton>(Footer, "PresetLeft");
    PresetLeft->setGeometry(QRect(288, 7, 22, 21));
    makePlain(PresetLeft, footerFont(kArrowPoints, QFont::Bold, false));
    PresetRight = makeWidget<kzPushButton>(Footer, "PresetRight");
    PresetRight->setGeometry(QRect(310, 7, 23, 21));
    makePlain(PresetRight, footerFont(kArrowPoints, QFont::Bold, false));

    kzFrame_2 = makeWidget<kzFrame>(Footer, "kzFrame_2");
    kzFrame_2->setGeometry(QRect(768, 2, 87, 31));

    PatchName = makeWidget<kzPushButton>(Footer, "PatchName");
    // The rectangle is the same as MultiDisplay's. Created later, this button lies above the
    // display and gets the mouse clicks there while both are shown.
    PatchName->setGeometry(QRect(334, 8, 193, 20));
    PatchName->setFont(footerFont(kNamePoints, QFont::Normal, true));

    retranslateUi(OrmelMainFrame);
    QMetaObject::connectSlotsByName(OrmelMainFrame);
}

void Ui_OrmelMainFrame::retranslateUi(QWidget* OrmelMainFrame)
{
    OrmelMainFrame->setWindowTitle(QCoreApplication::translate("OrmelMainFrame", "Form"));
    Footer->setProperty("renderData", text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/FooterFrame.png;"));
    Footer->setProperty("render2Data",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/FooterFrameNoBrowser.png;drawIntensity[int]=0;"
             "pixmapAlignment[Alignment]=Center;"));
    SetupPage->setProperty(
        "renderOffData", text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/SetupPageOff.png;"));
    SetupPage->setProperty(
        "renderOnData", text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/SetupPageOn.png;"));
    // The first part of the path is the name of the controller node and the last is the action's
    // name; a renamed action needs the same change here.
    SetupPage->setProperty("target", text("./SV_Controller/SetupPage"));
    // The colour is written as alpha, red, green, blue: ff is opaque, and 9bdf11 is the green that
    // PatchName uses as well.
    MultiDisplay->setProperty("renderData",
        text("#OBJECT#RenderData:pixmapOffset[QPoint]=7 4;textAlignment[Alignment]=Center;"
             "textColor[QColor]=0xff9bdf11;"));
    MultiDisplay->setProperty("render2Data",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/multidisplay.png;bumpLeft[int]=10;"
             "bumpRight[int]=10;"));
    // The English text is also the key for the translation, so rewording it loses the translations
    // made for the old wording.
    PresetSave->setToolTip(QCoreApplication::translate("OrmelMainFrame", "Save Setting (Shift-click to overwrite)"));
    PresetSave->setProperty("renderOffData",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/ButtonSaveOff.png;"
             "pixmapAlignment[Alignment]=Center;text[QString]=Save;textAlignment[Alignment]=Center;"
             "textColor[QColor]=0xffa8a8a8;"));
    PresetSave->setProperty("renderOnData",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/ButtonSaveOn.png;"
             "pixmapAlignment[Alignment]=Center;text[QString]=Save;textAlignment[Alignment]=Center;"
             "textColor[QColor]=0xff2c2c2c;"));
    PresetSave->setProperty("target", text("./OrmelController/SavePatch"));
    PresetLeft->setToolTip(QCoreApplication::translate("OrmelMainFrame", "Previous preset"));
    PresetLeft->setProperty("render8Data",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/ButtonLeftOff.png;drawIntensity[int]=0;"));
    PresetLeft->setProperty("renderOffData",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/ButtonSquareOff.png;text[QString]=<;"
             "textOffset[QPoint]=0 -1;textAlignment[Alignment]=Center;textColor[QColor]=0xff9d9d9d;"));
    PresetLeft->setProperty("renderOnData",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/ButtonSquareOn.png;"
             "pixmapAlignment[Alignment]=Center;text[QString]=<;textOffset[QPoint]=0 -1;"
             "textAlignment[Alignment]=Center;textColor[QColor]=0xff2a4114;"));
    PresetLeft->setProperty("target", text("./OrmelController/PresetLeft"));
    PresetRight->setToolTip(QCoreApplication::translate("OrmelMainFrame", "Next preset"));
    PresetRight->setProperty("render8Data",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/ButtonRightOff.png;drawIntensity[int]=0;"));
    PresetRight->setProperty("renderOffData",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/ButtonSquareOff.png;text[QString]=>;"
             "textOffset[QPoint]=0 -1;textAlignment[Alignment]=Center;textColor[QColor]=0xff9d9d9d;"));
    PresetRight->setProperty("renderOnData",
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/ButtonSquareOn.png;"
             "pixmapAlignment[Alignment]=Center;text[QString]=>;textOffset[QPoint]=0 -1;"
             "textAlignment[Alignment]=Center;textColor[QColor]=0xff2a4114;"));
    PresetRight->setProperty("target", text("./OrmelController/PresetRight"));
    // A plain frame serves as the version button: its target names the action that shows the
    // product name and version.
    kzFrame_2->setProperty("target", text("./SV_Controller/ShowVersion"));
    PatchName->setToolTip(QString());
    const QVariant patchName =
        text("#OBJECT#RenderData:pixmapAnimation[QString]=png/Footer/multidisplay.png;bumpLeft[int]=10;"
             "bumpRight[int]=10;bumpShrink[QSize]=-1 -1;text[QString]=Default;textAlignment[Alignment]=Center;"
             "textColor[QColor]=0xff9bdf11;");
    // Both states get the same data, so the field looks no different when it is pressed.
    PatchName->setProperty("renderOffData", patchName);
    PatchName->setProperty("renderOnData", patchName);
    // Unlike the other targets this one holds two paths, parted by a bar: a value under Ormel2 and
    // the action that opens the preset menu.
    PatchName->setProperty("target", text("../Ormel2/user:3000|./OrmelController/OpenPatchMenu"));
}
