// The main frame forms as the editor builds them: the frame, the footer's
// widgets with their places and targets, and what the targets reach.

#include "EditorRig.h"

#include "editor/CSolvaneController.h"
#include "editor/MultiPurposeDisplay.h"
#include "editor/Ormel2GUI.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzPushButton.h"
#include "kzShell/kzQtGUI/kzWidgetSupport.h"
#include "parameters/kzDSP.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using editortest::EditorRig;

// Sends press and release straight to the widget, so it gets them even if another widget lies on
// top. The point is the middle, (43, 15) for an area of 87 by 31, so the release falls inside and
// counts as a click. The release event lists no held buttons, since the left one is already up by
// then. Both calls return only after the widget has handled the event.
void click(QWidget* widget)
{
    const QPointF at(widget->width() / 2, widget->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

// rig comes before editor because the pointer is taken from it. The editor may be null, which each
// test checks before it uses it.
class MainFrame : public testing::Test {
protected:
    MainFrame()
        : editor(rig.editor())
    { }

    EditorRig rig;
    Ormel2GUI* const editor;
};

TEST_F(MainFrame, TheFrameHoldsThePluginFrameAtItsFixedSize)
{
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->objectName(), "MainFrame");
    EXPECT_EQ(editor->PluginFrame->objectName(), "PluginFrame");
    EXPECT_EQ(editor->PluginFrame->parentWidget(), editor->MainBg);
    EXPECT_EQ(editor->MainBg->parentWidget(), editor);
    // Equal minimum and maximum sizes keep a layout from changing the frame.
    EXPECT_EQ(editor->PluginFrame->minimumSize(), QSize(860, 537));
    EXPECT_EQ(editor->PluginFrame->maximumSize(), QSize(860, 537));
    EXPECT_EQ(editor->size(), QSize(860, 537));
    // The background names an image the skin does not have: it draws nothing.
    EXPECT_TRUE(editor->MainBg->layer(0).frames.empty());
    EXPECT_EQ(editor->PageFrame->geometry(), QRect(0, 0, 860, 501));
    // The footer starts at row 500, which is also the last row of the 501-row page area, so the
    // two overlap by one row. It ends at 536, one short of the frame's 537.
    EXPECT_EQ(editor->Footer->geometry(), QRect(0, 500, 860, 36));
    EXPECT_EQ(editor->Footer->minimumSize(), QSize(0, 27));
    EXPECT_EQ(editor->Footer->maximumSize(), QSize(65535, 36));
    // The property carries a bare void pointer, so both sides are compared as that type.
    EXPECT_EQ(editor->PluginFrame->property("dispatcher").value<void*>(), static_cast<void*>(editor->dispatcher()));
    EXPECT_NE(editor->PluginFrame->property("router").value<void*>(), nullptr);
}

TEST_F(MainFrame, TheFooterWidgetsHaveTheirPlacesAndTargets)
{
    ASSERT_NE(editor, nullptr);
    struct Row {
        QWidget* widget;
        const char* name;
        QRect geometry;
        const char* target;
    };
    // A target names the action that a widget triggers, by its path from the root. PatchName has
    // two, split by a bar: the data it shows, under id 3000, and the menu it opens. It lies at
    // exactly the same place as MultiDisplay, so the two share one spot in the footer.
    const Row rows[] = {
        {editor->SetupPage, "SetupPage", QRect(527, 7, 57, 21), "./SV_Controller/SetupPage"},
        {editor->MultiDisplay, "MultiDisplay", QRect(334, 8, 193, 20), ""},
        {editor->PresetSave, "PresetSave", QRect(247, 7, 41, 21), "./OrmelController/SavePatch"},
        {editor->PresetLeft, "PresetLeft", QRect(288, 7, 22, 21), "./OrmelController/PresetLeft"},
        {editor->PresetRight, "PresetRight", QRect(310, 7, 23, 21), "./OrmelController/PresetRight"},
        {editor->kzFrame_2, "kzFrame_2", QRect(768, 2, 87, 31), "./SV_Controller/ShowVersion"},
        {editor->PatchName, "PatchName", QRect(334, 8, 193, 20), "../Ormel2/user:3000|./OrmelController/OpenPatchMenu"},
    };
    for (const Row& row : rows) {
        ASSERT_NE(row.widget, nullptr) << row.name;
        EXPECT_EQ(row.widget->objectName(), row.name);
        EXPECT_EQ(row.widget->parentWidget(), editor->Footer) << row.name;
        EXPECT_EQ(row.widget->geometry(), row.geometry) << row.name;
        // An unset property also reads as an empty string, so the empty target of MultiDisplay
        // covers both cases.
        EXPECT_EQ(row.widget->property("target").toString().toStdString(), row.target) << row.name;
    }
    EXPECT_TRUE(editor->SetupPage->isCheckable());
    // An auto-exclusive button cannot be unchecked by clicking it again, which a toggle needs.
    EXPECT_FALSE(editor->SetupPage->autoExclusive());
    for (kzPushButton* plain : {editor->PresetSave, editor->PresetLeft, editor->PresetRight}) {
        EXPECT_FALSE(plain->isCheckable());
        EXPECT_EQ(plain->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        EXPECT_EQ(plain->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }
    EXPECT_EQ(editor->PresetSave->toolTip(), "Save Setting (Shift-click to overwrite)");
    EXPECT_EQ(editor->PresetLeft->toolTip(), "Previous preset");
    EXPECT_EQ(editor->PresetRight->toolTip(), "Next preset");
    EXPECT_EQ(editor->PresetSave->font().pointSize(), 8);
    EXPECT_EQ(editor->PresetSave->font().stretch(), 125);
    EXPECT_EQ(editor->PresetLeft->font().pointSize(), 13);
    EXPECT_EQ(editor->PresetLeft->font().weight(), 75);
    EXPECT_EQ(editor->PresetLeft->font().stretch(), 112);
    EXPECT_EQ(editor->PresetRight->font().stretch(), 112);
    EXPECT_EQ(editor->PatchName->font().pointSize(), 9);
}

TEST_F(MainFrame, TheLayersShowTheFooterFrameAndTheArrowImages)
{
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Footer->layer(0).pixmapAnimation, "png/Footer/FooterFrame.png");
    EXPECT_EQ(editor->Footer->layer(0).drawIntensity, 255);
    EXPECT_EQ(editor->Footer->layer(1).pixmapAnimation, "png/Footer/FooterFrameNoBrowser.png");
    // The second footer image is set up but has an intensity of 0, so only layer 0 is seen.
    EXPECT_EQ(editor->Footer->layer(1).drawIntensity, 0);
    EXPECT_FALSE(editor->Footer->layer(0).frames.empty());
    for (kzPushButton* arrow : {editor->PresetLeft, editor->PresetRight}) {
        // The arrows show layer 7; the square button image on layer 0 is there at intensity 0.
        EXPECT_EQ(arrow->layer(7).drawIntensity, 255);
        EXPECT_EQ(arrow->layer(0).drawIntensity, 0);
        EXPECT_EQ(arrow->layer(0).pixmapAnimation, "png/Footer/ButtonSquareOff.png");
    }
    EXPECT_EQ(editor->PresetLeft->layer(7).pixmapAnimation, "png/Footer/ButtonLeftOff.png");
    EXPECT_EQ(editor->PresetRight->layer(7).pixmapAnimation, "png/Footer/ButtonRightOff.png");
    EXPECT_EQ(editor->PresetSave->layer(0).text, "Save");
    EXPECT_EQ(editor->MultiDisplay->layer(1).pixmapAnimation, "png/Footer/multidisplay.png");
    // The colour is in alpha, red, green, blue order, so the leading ff makes it opaque.
    EXPECT_EQ(editor->MultiDisplay->layer(0).textColor, QColor::fromRgba(0xff9bdf11));
    // The version area is an invisible click area.
    for (int i = 0; i < ChildPainter::kLayerCount; ++i)
        EXPECT_FALSE(kzWidgets::isFilled(editor->kzFrame_2->layer(i))) << i;
}

TEST_F(MainFrame, ThePresetNameComesFromTheRootDspInPlaceOfThePlaceholder)
{
    ASSERT_NE(editor, nullptr);
    // Asks the DSP anew at each call, so it can be compared before and after the rename. A null
    // result becomes an empty string.
    const auto presetName = [this] {
        int size = 0;
        const char* const name = static_cast<const char*>(rig.root()->getData(3000, &size));
        return std::string(name ? name : "");
    };
    const std::string first = presetName();
    EXPECT_EQ(editor->PatchName->layer(0).text.toStdString(), first);
    const char path[] = "Factory/Warm Pad.tfx";
    // The path goes in under 3001, while the name on display is read under 3000. sizeof counts the
    // closing zero byte as well.
    rig.root()->setData(3001, path, sizeof path);
    const std::string renamed = presetName();
    EXPECT_NE(renamed, first);
    // No idle tick comes between the two, so the label must follow within the setData() call
    // itself.
    EXPECT_EQ(editor->PatchName->layer(0).text.toStdString(), renamed);
    EXPECT_EQ(editor->PatchName->onLayer().text, editor->PatchName->layer(0).text);
}

TEST_F(MainFrame, TheVersionAreaShowsTheVersionInTheDisplayLine)
{
    ASSERT_NE(editor, nullptr);
    click(editor->kzFrame_2);
    // The click runs from the area's target through the controller to the display line, all before
    // click() returns.
    EXPECT_EQ(editor->MultiDisplay->shownText(), "Ormel!2 V2.4.0.82a3f41");
}

TEST_F(MainFrame, TheSetupButtonOpensTheSetupPageAndIsUncheckedWhenItCloses)
{
    ASSERT_NE(editor, nullptr);
    click(editor->SetupPage);
    EXPECT_TRUE(editor->SetupPage->isChecked());
    EXPECT_EQ(rig.pages()->currentPageClass(), "SetupPage");
    // Closed from elsewhere (the setup page's own button), the toggle unchecks it.
    rig.pages()->triggerAction(QStringLiteral("SetupPage"));
    EXPECT_FALSE(editor->SetupPage->isChecked());
    EXPECT_EQ(rig.pages()->currentPageAction(), "ShowMainPage");
}

} // namespace
