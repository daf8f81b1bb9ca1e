// Combo boxes: items from the bound parameter's steps, values both ways,
// the popup and the family's list delegate.
#include "BindingRig.h"
#include "SkinTestSupport.h"
#include "WidgetEvents.h"

#include "kzShell/kzQtGUI/CSolvaneComboBox.h"
#include "kzShell/kzQtGUI/kzComboBox.h"
#include "kzShell/kzQtGUI/kzListBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ormel2test::BindingDsp;
using ormel2test::DspPtr;
using ormel2test::grabWidget;

// One row whose middle step has no display text.
const kzParameterTypeString g_gapped("Low||High");
// The type text has three steps, which stand for 0, 0.5 and 1, and the middle one is empty. The
// row keeps a pointer to g_gapped, so that object must live as long as the table.
const kzParameterDescriptor g_modeRow[] = {
    {0, "MODE", -1, 0.0f, "Mode", &g_gapped, nullptr, 0, nullptr},
};

// A root DSP whose single parameter is the gapped row, so a box bound to "MODE" meets a step it
// cannot show.
class GappedDsp : public kzDSP {
public:
    GappedDsp()
        : kzDSP(nullptr, nullptr)
    {
        setName("Root");
        setParameterTable(g_modeRow, 1, 1);
    }
};

// Lets unique_ptr give the DSP back through release() instead of deleting it directly.
struct GappedRelease {
    void operator()(kzDSP* dsp) const { dsp->release(); }
};

// Records what the family's delegate hands to the text drawing.
class DisplaySpy : public CSolvaneComboBox::CSolvaneComboBoxListDelegate {
public:
    using CSolvaneComboBoxListDelegate::CSolvaneComboBoxListDelegate;
    // Starts at a value the delegate is not expected to pass on, so a drawDisplay that was not
    // reached, or got the option unchanged, shows in the test. The fields are mutable because
    // drawDisplay is const.
    mutable Qt::TextElideMode elide = Qt::ElideRight;
    mutable QString text;
    mutable int draws = 0;

protected:
    void drawDisplay(
        QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect, const QString& shown) const override
    {
        elide = option.textElideMode;
        text = shown;
        ++draws;
        CSolvaneComboBoxListDelegate::drawDisplay(painter, option, rect, shown);
    }
};

QStringList itemTexts(const QComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

// Puts the box into an editor widget and records what it sends: values in sent, openings of the
// list in clicks. The editor carries the dispatcher as a property, which is how bind connects the
// box inside it to a DSP.
class ComboBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        editor.resize(300, 200);
        box.setGeometry(10, 10, 120, 20);
        QObject::connect(&box, &kzComboBox::valueChanged, [this](double v) { sent.push_back(v); });
        QObject::connect(&box, &kzComboBox::clicked, [this] { ++clicks; });
    }
    void TearDown() override
    {
        box.hidePopup();
        // The dispatcher is declared after the editor and so destroyed before it; the editor must
        // not keep a pointer to it until then.
        setDispatcherProperty(&editor, nullptr);
    }

    void bind(kzDSP* root, const char* target)
    {
        // The target name is written last, when the dispatcher it is to be found through already
        // hangs on the editor.
        dispatcher = std::make_unique<Dispatcher>(root);
        setDispatcherProperty(&editor, dispatcher.get());
        box.setProperty("target", target);
    }

    ormel2test::WithApplication application;
    QWidget editor;
    // Destroyed before the editor, which then no longer has it as a child and does not try to
    // delete it.
    CSolvaneComboBox box{&editor};
    std::unique_ptr<Dispatcher> dispatcher;
    std::vector<double> sent;
    int clicks = 0;
};

TEST_F(ComboBoxTest, AFourStepParameterGivesFiveItemsAndTheirValues)
{
    DspPtr dsp{new BindingDsp};
    bind(dsp.get(), "STEPS");
    // Four steps have five positions, 0 to 4, and position n stands for n / 4. That is why 0.5
    // selects item 2 and 1.0 item 4.
    EXPECT_EQ(itemTexts(box), (QStringList{"0", "1", "2", "3", "4"}));
    // The row's default of 0.5 is selected at once.
    EXPECT_EQ(box.currentIndex(), 2);
    box.setValue(1.0);
    EXPECT_EQ(box.currentIndex(), 4);
    box.setValue(0.5);
    EXPECT_EQ(box.currentIndex(), 2);
    // Setting a value selects an item without sending the value back; otherwise the box and the
    // parameter would answer each other.
    EXPECT_TRUE(sent.empty());

    // Emitted by hand in place of a user's choice. Item 4 sends 4 / 4 = 1.0, to the signal as well
    // as to the parameter.
    Q_EMIT box.activated(4);
    EXPECT_EQ(sent, std::vector<double>{1.0});
    EXPECT_FLOAT_EQ(dsp->getParameter(BindingDsp::Steps), 1.0f);
    // The parameter's answer selects the item.
    EXPECT_EQ(box.currentIndex(), 4);
    // The DSP is local to the test while the dispatcher belongs to the fixture and would outlive
    // it. The box lets go of its target first, then the dispatcher goes, and the DSP is released
    // last.
    box.setProperty("target", "");
    dispatcher.reset();
}

TEST_F(ComboBoxTest, AStepWithoutTextLeavesNoItemAndShiftsNoValue)
{
    std::unique_ptr<GappedDsp, GappedRelease> dsp{new GappedDsp};
    bind(dsp.get(), "MODE");
    EXPECT_EQ(itemTexts(box), (QStringList{"Low", "High"}));
    // Row 1 holds "High", which is step 2 of 0 to 2, so it sends 1.0. Taking the row for the step
    // number would send 0.5.
    Q_EMIT box.activated(1);
    EXPECT_EQ(sent, std::vector<double>{1.0});
    box.setValue(1.0);
    EXPECT_EQ(box.currentText(), "High");
    box.setValue(0.0);
    EXPECT_EQ(box.currentText(), "Low");
    // The step without a text has no item to show.
    box.setValue(0.5);
    EXPECT_EQ(box.currentIndex(), -1);
    box.setProperty("target", "");
    dispatcher.reset();
}

TEST_F(ComboBoxTest, AnUnboundBoxOnlyKeepsTheValue)
{
    box.addItem("manual");
    box.setValue(0.75);
    // No item stands for the value, yet the box remembers it. Without a parameter there are no
    // steps either, so choosing an item sends nothing.
    EXPECT_EQ(box.lastValue(), 0.75);
    EXPECT_EQ(itemTexts(box), QStringList{"manual"});
    Q_EMIT box.activated(0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(ComboBoxTest, ThePopupOpensOnlyWithItemsAndNeverOnARightClick)
{
    editor.show();
    box.showPopup();
    // An empty box neither opens its list nor reports a click.
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(box.view()->isVisible());

    box.addItems({"a", "b"});
    ormel2test::press(&box, QPointF(5, 5), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(box.view()->isVisible());

    box.showPopup();
    // The click is reported by showPopup itself, which is why the refused openings above left the
    // count at 0.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(box.view()->isVisible());
    // Short items still give a list as wide as the box, slightly transparent.
    EXPECT_GE(box.view()->minimumWidth(), box.width());
    // The window system keeps the opacity in 8 bits.
    EXPECT_NEAR(box.view()->parentWidget()->windowOpacity(), kzComboBox::kPopupOpacity, 0.005);
    EXPECT_EQ(box.view()->textElideMode(), Qt::ElideNone);
    box.hidePopup();
}

TEST_F(ComboBoxTest, OnlyTheLastListFontWrittenBeforeThePopupApplies)
{
    box.addItems({"a", "b"});
    QFont first = box.font();
    first.setPointSize(21);
    QFont second = box.font();
    second.setPointSize(17);
    // Neither write has a list on screen to act on yet; the later one replaces the earlier and is
    // applied at the opening.
    box.setProperty("listBoxFont", first);
    box.setProperty("listBoxFont", second);
    editor.show();
    box.showPopup();
    EXPECT_EQ(box.view()->font().pointSize(), 17);
    EXPECT_EQ(box.property("listBoxFont").value<QFont>().pointSize(), 17);
}

TEST_F(ComboBoxTest, TheFamilysListDrawsPlainTextsInTheFirstPalette)
{
    // White text on a white base would be unreadable: the list turns it black.
    QPalette whiteOnWhite = box.palette();
    whiteOnWhite.setColor(QPalette::Text, Qt::white);
    whiteOnWhite.setColor(QPalette::Base, Qt::white);
    box.setPalette(whiteOnWhite);
    box.addItems({"A rather long item text that would not fit", "b"});
    editor.show();
    box.showPopup();
    // The box installs its delegate when the list opens, so it can be looked up only after
    // showPopup.
    auto* delegate = dynamic_cast<CSolvaneComboBox::CSolvaneComboBoxListDelegate*>(box.view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(box.view()->viewport()->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    const int firstSize = delegate->font().pointSize();
    box.hidePopup();

    // Later openings keep the first palette and font.
    QFont bigger = box.font();
    bigger.setPointSize(firstSize + 9);
    box.setFont(bigger);
    box.showPopup();
    // The same delegate object is still in place, so the bigger font set in between does not reach
    // it.
    EXPECT_EQ(box.view()->itemDelegate(), delegate);
    EXPECT_EQ(delegate->font().pointSize(), firstSize);

    // The delegate draws the text alone, in the palette's text colour, unelided.
    QImage image(60, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    // An open list is the active window: the active group's colours apply.
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    option.textElideMode = Qt::ElideRight;
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        delegate->paint(&painter, option, box.model()->index(0, 0));
    }
    // The image was filled with white, so one pixel with a grey value below 64 proves that the
    // text was drawn dark; the search stops there.
    bool dark = false;
    for (int x = 0; x < image.width() && !dark; ++x) {
        for (int y = 0; y < image.height() && !dark; ++y)
            dark = qGray(image.pixel(x, y)) < 64;
    }
    EXPECT_TRUE(dark);
    image.save(QStringLiteral("output/kzQtGUI/ComboDelegate.png"));

    DisplaySpy spy(delegate->palette(), delegate->font());
    QPainter painter(&image);
    // The option still asks for ElideRight, so the ElideNone seen by the spy must have been set on
    // the way through paint.
    spy.paint(&painter, option, box.model()->index(0, 0));
    spy.paint(&painter, option, QModelIndex());
    EXPECT_EQ(spy.draws, 2);
    EXPECT_EQ(spy.elide, Qt::ElideNone);
    // An index without a model draws an empty text.
    EXPECT_EQ(spy.text, QString());
}

TEST_F(ComboBoxTest, WhiteTextOnABlackBaseIsLeftAsItIs)
{
    // A box of its own, because the palette has to be in place before the first opening, the one
    // the delegate takes it from.
    CSolvaneComboBox dark(&editor);
    QPalette whiteOnBlack = dark.palette();
    whiteOnBlack.setColor(QPalette::Text, Qt::white);
    whiteOnBlack.setColor(QPalette::Base, Qt::black);
    dark.setPalette(whiteOnBlack);
    dark.addItem("x");
    editor.show();
    dark.showPopup();
    auto* delegate = dynamic_cast<CSolvaneComboBox::CSolvaneComboBoxListDelegate*>(dark.view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::white));
    dark.hidePopup();
}

TEST_F(ComboBoxTest, TheClosedBoxShowsTheCurrentItemsText)
{
    // Both corner colours are the same opaque black, so the background is identical in the two
    // grabs and a difference can come only from the item's text.
    box.setRenderDataString("#OBJECT#RenderData:fakePixmap[bool]=1;colorIntensity[int]=256;colorTL[QColor]=0xff000000;"
                            "colorBR[QColor]=0xff000000;");
    box.addItems({"", "WWWW"});
    editor.show();
    box.setCurrentIndex(0);
    const QImage empty = grabWidget(&box, "ComboEmptyItem");
    box.setCurrentIndex(1);
    const QImage shown = grabWidget(&box, "ComboItemText");
    EXPECT_NE(empty, shown);
    EXPECT_TRUE(box.needsRender() == false);
}

TEST_F(ComboBoxTest, TheSkinnedListSwitchGivesNewBoxesAHiddenList)
{
    EXPECT_EQ(box.listBox(), nullptr);
    // Without a skinned list there is nowhere to put the data: the write is dropped and the
    // property stays empty.
    box.setProperty("renderItemData", "#OBJECT#RenderData:text[QString]=x;");
    EXPECT_EQ(box.property("renderItemData").toString(), QString());
    // The switch is static and read when a box is constructed. It goes back to false at once so
    // that boxes made later are not affected, while the one just made keeps its list.
    kzComboBox::setSkinnedList(true);
    kzComboBox skinned(&editor);
    kzComboBox::setSkinnedList(false);
    ASSERT_NE(skinned.listBox(), nullptr);
    // isVisibleTo asks about the list's own state; isVisible would be false here in any case, as
    // the editor is not shown.
    EXPECT_FALSE(skinned.listBox()->isVisibleTo(&skinned));
    skinned.setProperty("renderItemData", "#OBJECT#RenderData:text[QString]=item %s;");
    // The placeholder is stored as written and not filled in at this point.
    EXPECT_EQ(skinned.listBox()->itemLayer().text, "item %s");
    QFont font = skinned.font();
    font.setPointSize(19);
    skinned.setListBoxFont(font);
    EXPECT_EQ(skinned.listBox()->font().pointSize(), 19);
}

} // namespace
