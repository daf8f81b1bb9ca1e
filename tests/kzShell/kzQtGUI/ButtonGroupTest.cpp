// Button groups: numbering, exclusivity, reports by number, the group's value.
#include "SkinTestSupport.h"
#include "WidgetEvents.h"

#include "kzShell/kzQtGUI/kzButtonGroup.h"

#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Keeps one exclusive group and four checkable buttons. The buttons are Qt children of the group
// but not yet members, so a test starts from an empty group and reads the numbers handed out from
// what connectButton returns.
class ButtonGroupTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A group with neither kind of exclusivity refuses buttons and connectButton then returns
        // -1, so this has to come before any test connects one.
        group.setExclusive(true);
        for (auto& b : buttons) {
            b = std::make_unique<QPushButton>(&group);
            b->setCheckable(true);
        }
    }

    // Declared first because Qt needs the application object before the first widget is made and
    // until the last one is gone.
    ormel2test::WithApplication application;
    kzButtonGroup group;
    // Declared after the group, so the buttons are destroyed before it and drop out of its child
    // list. In the other order the group would delete its children and the unique_ptrs would
    // delete them a second time.
    std::unique_ptr<QPushButton> buttons[4];
};

TEST_F(ButtonGroupTest, FreeNumbersAreTheLowestNotHeld)
{
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(group.connectButton(buttons[i].get(), -1));
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
    group.disconnectButton(buttons[1].get());
    EXPECT_EQ(group.buttonId(buttons[1].get()), -1);
    // 0 and 2 are still held and 1 has just been freed, so 1 is given again before 3.
    EXPECT_EQ(group.connectButton(buttons[3].get(), -1), 1);
    // Removing a button that is no member does nothing.
    group.disconnectButton(buttons[1].get());
    EXPECT_EQ(group.memberCount(), 3);
}

TEST_F(ButtonGroupTest, AutomaticNumbersCountDownAcrossEveryGroup)
{
    kzButtonGroup other;
    other.setExclusive(true);
    QPushButton elsewhere(&other);
    // The wishes -5, -7 and -2 are not taken literally: a number below -1 asks for the next one of
    // a countdown both groups draw from. If the first answer is -2, the next two are -3 and -4.
    const int first = group.connectButton(buttons[0].get(), -5);
    const int second = other.connectButton(&elsewhere, -7);
    const int third = group.connectButton(buttons[1].get(), -2);
    // Where the countdown stands depends on what was drawn earlier in the same process, so the
    // start is only bounded and the following numbers are compared with it.
    EXPECT_LE(first, -2);
    EXPECT_EQ(second, first - 1);
    EXPECT_EQ(third, first - 2);
}

TEST_F(ButtonGroupTest, ATakenNumberMovesToTheNewButton)
{
    group.connectButton(buttons[0].get(), 4);
    EXPECT_EQ(group.connectButton(buttons[1].get(), 4), 4);
    // A number has one holder: the newcomer gets 4 and the old holder is no member any more, which
    // buttonId shows as -1.
    EXPECT_EQ(group.buttonId(buttons[1].get()), 4);
    EXPECT_EQ(group.buttonId(buttons[0].get()), -1);
}

TEST_F(ButtonGroupTest, OnlyExclusiveGroupsTakeButtons)
{
    kzButtonGroup loose;
    loose.setExclusive(false);
    loose.setRadioButtonExclusive(false);
    QPushButton push(&loose);
    QRadioButton radio(&loose);
    EXPECT_EQ(loose.connectButton(&push, -1), -1);
    EXPECT_EQ(loose.connectButton(&radio, -1), -1);
    // This flag opens the group to radio buttons alone, so the push button is still refused while
    // the radio button gets the first free number, 0.
    loose.setRadioButtonExclusive(true);
    EXPECT_EQ(loose.connectButton(&push, -1), -1);
    EXPECT_EQ(loose.connectButton(&radio, -1), 0);
    EXPECT_EQ(loose.memberCount(), 1);
}

TEST_F(ButtonGroupTest, SelectedIdNeedsExactlyOneCheckedMember)
{
    for (int i = 0; i < 3; ++i)
        group.connectButton(buttons[i].get(), -1);
    // With no member checked there is no number to name, so the property reads -1.
    EXPECT_EQ(group.property("selectedId").toInt(), -1);
    group.setProperty("selectedId", 2);
    EXPECT_TRUE(buttons[2]->isChecked());
    EXPECT_EQ(group.selectedId(), 2);
    group.setButton(0);
    EXPECT_FALSE(buttons[2]->isChecked());
    EXPECT_EQ(group.selectedId(), 0);

    // No longer exclusive: members stay checked side by side.
    group.setExclusive(false);
    // Both flags have to go. After that, checking member 1 leaves member 0 checked, and with two
    // checked members selectedId falls back to -1.
    group.setRadioButtonExclusive(false);
    group.setButton(1);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_EQ(group.selectedId(), -1);
}

TEST_F(ButtonGroupTest, PressesReleasesAndClicksAreReportedByNumber)
{
    for (int i = 0; i < 2; ++i)
        group.connectButton(buttons[i].get(), -1);
    // One list serves all three signals, so the comparison also covers their order: a click gives
    // press, release, click.
    std::vector<std::pair<char, int>> reports;
    QObject::connect(&group, &kzButtonGroupBase::pressed, [&](int id) { reports.emplace_back('p', id); });
    QObject::connect(&group, &kzButtonGroupBase::released, [&](int id) { reports.emplace_back('r', id); });
    QObject::connect(&group, &kzButtonGroupBase::clicked, [&](int id) { reports.emplace_back('c', id); });
    buttons[1]->click();
    const std::vector<std::pair<char, int>> expected = {{'p', 1}, {'r', 1}, {'c', 1}};
    EXPECT_EQ(reports, expected);
    // Not a member's signal: nothing.
    buttons[3]->click();
    EXPECT_EQ(reports, expected);
}

TEST_F(ButtonGroupTest, AClickSetsTheGroupsValueByTheMembersNumber)
{
    for (auto& b : buttons)
        group.connectButton(b.get(), -1);
    group.setEmitValue(true);
    std::vector<double> values;
    QObject::connect(&group, &kzButtonGroup::valueChanged, [&](double v) { values.push_back(v); });
    buttons[3]->click();
    buttons[0]->click();
    buttons[2]->click();
    ASSERT_EQ(values.size(), 3u);
    // The value is the member's number divided by the highest number. With members 0 to 3, button
    // 3 gives 3/3, button 0 gives 0/3 and button 2 gives 2/3.
    EXPECT_DOUBLE_EQ(values[0], 1.0);
    EXPECT_DOUBLE_EQ(values[1], 0.0);
    EXPECT_DOUBLE_EQ(values[2], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(group.property("value").toDouble(), 2.0 / 3.0);

    // A value from outside selects the member it stands for.
    group.setValue(1.0 / 3.0);
    // 1/3 times the highest number 3 is member 1. The list keeps its three entries because
    // setValue does not emit valueChanged, so a value from outside is not sent back.
    EXPECT_TRUE(buttons[1]->isChecked());
    EXPECT_EQ(values.size(), 3u);
}

TEST_F(ButtonGroupTest, RenderDataStatesSendTheChosenLayer)
{
    for (int i = 0; i < ChildPainter::kLayerCount; ++i)
        group.layer(i).setText(QString::number(i));
    QStringList sent;
    QObject::connect(&group, &kzButtonGroup::sendRenderDataString, [&](const QString& s) { sent << s; });
    // States out of range still send a string: 9 gives the one of render8Data and -1 the one of
    // render1Data.
    group.sendRenderDataState(9);
    group.sendRenderDataState(-1);
    group.sendRenderDataState(true);
    EXPECT_EQ(sent, (QStringList{group.render8Data(), group.render1Data(), group.render2Data()}));
}

TEST_F(ButtonGroupTest, ARadioButtonsGroupNumberIsAProperty)
{
    kzRadioButton radio(&group);
    EXPECT_EQ(radio.property("buttonGroupId").toInt(), -1);
    radio.setProperty("buttonGroupId", 6);
    EXPECT_EQ(group.buttonId(&radio), 6);
    EXPECT_EQ(radio.property("buttonGroupId").toInt(), 6);
    // A new number moves the button instead of adding a second entry, so number 6 has no holder
    // afterwards.
    radio.setProperty("buttonGroupId", 2);
    EXPECT_EQ(group.button(6), nullptr);
    EXPECT_EQ(radio.property("buttonGroupId").toInt(), 2);
    // Any other parent: nothing happens.
    QWidget plain;
    kzDesignerRadioButton loose(&plain);
    loose.setProperty("buttonGroupId", 3);
    EXPECT_EQ(loose.property("buttonGroupId").toInt(), -1);
}

} // namespace
