// The VST2 adapter's editor opcodes, frame and run loop around a controller
// that has a view (the instrument's view comes with its editor): a fake
// processor and controller on the project's VST3 bases.

#include "Vst2Host.h"

#include "host/Vst2Wrapper.h"
#include "platform/vst3/AudioEffect.h"
#include "platform/vst3/EditController.h"
#include "platform/vst3/EditorView.h"
#include "platform/vst3/RunLoopTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vst2;
using hosttest::Vst2Host;

// What the fake view and controller saw. It lives outside them because the wrapper decides when
// views are made and let go, and the tests read the counts after a view has been removed.
struct ViewLog {
    // Counts the view made while the wrapper is set up as well as those made by effEditOpen.
    int created = 0;
    void* parent = nullptr;
    std::string type;
    int removed = 0;
    std::vector<std::string> keys;
    std::vector<float> wheel;
    std::vector<vst3::ViewRect> sizes;
    int ticks = 0;
};

ViewLog g_log;

class FakeView : public vst3::PluginView {
public:
    // The timer is made here but not started. Its callback touches just the global log, so it
    // holds no pointer back to the view.
    FakeView()
        : PluginView(&kRect)
        , m_timer(vst3::makeObject<vst3::Linux::RunLoopTimer>([] { ++g_log.ticks; }))
    { }

    // The timer is started on getFrame(), so the frame has to be set before the view is attached.
    // A null type is logged as empty text, since a std::string cannot be built from null.
    vst3::tresult attached(void* parent, vst3::FIDString type) override
    {
        g_log.parent = parent;
        g_log.type = type ? type : "";
        // A view drives itself from its frame's run loop.
        m_timer->start(getFrame(), 10);
        return PluginView::attached(parent, type);
    }
    vst3::tresult removed() override
    {
        ++g_log.removed;
        // Stopping here is what keeps the tick count still when the host goes on idling after a
        // close.
        m_timer->stop();
        return PluginView::removed();
    }
    vst3::tresult onKeyDown(vst3::char16 key, vst3::int16 code, vst3::int16 modifiers) override
    {
        g_log.keys.push_back(
            "down " + std::to_string(key) + " " + std::to_string(code) + " " + std::to_string(modifiers));
        // Taking 'a' and refusing other keys lets a test see both answers come back through the
        // dispatcher.
        return key == 'a' ? vst3::kResultTrue : vst3::kResultFalse;
    }
    vst3::tresult onKeyUp(vst3::char16 key, vst3::int16 code, vst3::int16 modifiers) override
    {
        g_log.keys.push_back(
            "up " + std::to_string(key) + " " + std::to_string(code) + " " + std::to_string(modifiers));
        return vst3::kResultFalse;
    }
    vst3::tresult onWheel(float distance) override
    {
        g_log.wheel.push_back(distance);
        return vst3::kResultTrue;
    }
    vst3::tresult onSize(vst3::ViewRect* size) override
    {
        // Logged before the base class acts, so an empty list means the view was never told of a
        // new size.
        g_log.sizes.push_back(*size);
        return PluginView::onSize(size);
    }
    // Asks its frame for a new size.
    vst3::tresult grow(vst3::int32 width, vst3::int32 height)
    {
        vst3::ViewRect rect{0, 0, width, height};
        // The view does not resize itself: it asks the frame and passes on the answer, and without
        // a frame the answer is kResultFalse.
        return getFrame() ? getFrame()->resizeView(this, &rect) : vst3::kResultFalse;
    }

    // Static, so its address is already valid when the constructor hands it to the base class.
    static constexpr vst3::ViewRect kRect{0, 0, 860, 537};

private:
    // Private, so outside code has to let a view go by releasing its reference. Stopping the timer
    // again covers a view that was never attached or removed.
    ~FakeView() override { m_timer->stop(); }

    vst3::IPtr<vst3::Linux::RunLoopTimer> m_timer;
};

// A plain pointer that holds no reference: it is good only while someone else keeps that view
// alive.
FakeView* g_lastView = nullptr;

class FakeController : public vst3::EditController {
public:
    vst3::IPlugView* createView(vst3::FIDString name) override
    {
        if (!name || std::strcmp(name, vst3::kEditorViewType) != 0)
            return nullptr;
        ++g_log.created;
        // The reference that comes with new passes to the caller, which has to release it.
        g_lastView = new FakeView();
        return g_lastView;
    }
};

class FakeProcessor : public vst3::AudioEffect {
public:
    vst3::tresult initialize(vst3::FUnknown* context) override
    {
        const vst3::tresult result = AudioEffect::initialize(context);
        addAudioOutput(u"Out", vst3::SpeakerArr::kStereo);
        return result;
    }
};

class TestWrapper : public Vst2Wrapper {
public:
    TestWrapper(vst3::IAudioProcessor* processor, vst3::IEditController* controller, HostCallback callback)
        : Vst2Wrapper(processor, controller, callback, 1234, ClassDescription{})
    { }
};

// Plays the part of the module's entry function. The two local pointers let go of their references
// on return, so the wrapper needs its own. If init fails, the wrapper is released here and the
// null result makes Vst2Host::open return false; otherwise it lives on behind the returned effect.
AEffect* fakeMain(HostCallback callback)
{
    const auto processor = vst3::makeObject<FakeProcessor>();
    const auto controller = vst3::makeObject<FakeController>();
    auto* const wrapper = new TestWrapper(processor.get(), controller.get(), callback);
    if (!wrapper->init()) {
        wrapper->release();
        return nullptr;
    }
    return wrapper->effect();
}

class Vst2Editor : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset has to come before open, which already makes one view that the check below
        // counts.
        g_log = ViewLog{};
        ASSERT_TRUE(m_host.open());
        // The test view for the flag is made and let go.
        EXPECT_NE(m_host.effect()->flags & effFlagsHasEditor, 0);
        EXPECT_EQ(g_log.created, 1);
    }

    Vst2Host m_host{&fakeMain};
};

TEST_F(Vst2Editor, TheRectangleIsTopLeftBottomRightInPixels)
{
    ERect* rect = nullptr;
    ASSERT_EQ(m_host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    // Copied out as four raw 16-bit values, so the test checks the memory layout a host reads and
    // not just the field names: the height 537 stands third and the width 860 fourth.
    std::int16_t fields[4];
    std::memcpy(fields, rect, sizeof fields);
    EXPECT_EQ(fields[0], 0);
    EXPECT_EQ(fields[1], 0);
    EXPECT_EQ(fields[2], 537);
    EXPECT_EQ(fields[3], 860);
    EXPECT_EQ(m_host.dispatch(effEditGetRect, 0, 0, nullptr), 0);
}

TEST_F(Vst2Editor, OpenEmbedsInTheX11WindowAndCloseRemoves)
{
    // Any non-null number will do as a window id, because FakeView logs it without using it.
    auto* const window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x4C00007));
    EXPECT_EQ(m_host.dispatch(effEditOpen, 0, 0, nullptr), 0);
    ASSERT_EQ(m_host.dispatch(effEditOpen, 0, 0, window), 1);
    EXPECT_EQ(g_log.parent, window);
    EXPECT_EQ(g_log.type, "X11EmbedWindowID");

    // The view's timer runs from the host's idle calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The wait is meant to outlast the timer's interval of 10. One idle call then gives one tick,
    // not one for each interval missed.
    m_host.dispatch(effEditIdle);
    EXPECT_EQ(g_log.ticks, 1);

    // The index carries the character, the value the key code and the float the modifiers, so 'a',
    // 7 and 1.0 are logged as "down 97 7 1".
    EXPECT_EQ(m_host.dispatch(effEditKeyDown, 'a', 7, nullptr, 1.0f), 1);
    EXPECT_EQ(m_host.dispatch(effEditKeyUp, 'b', 8, nullptr, 9.0f), 0);
    EXPECT_EQ(g_log.keys, (std::vector<std::string>{"down 97 7 1", "up 98 8 9"}));
    // The wheel distance travels in the float argument; the two codes in index and value mark the
    // call as a wheel move.
    EXPECT_EQ(m_host.dispatch(effVendorSpecific, fourCharCode("stCA"), fourCharCode("Whee"), nullptr, -2.0f), 1);
    EXPECT_EQ(g_log.wheel, (std::vector<float>{-2.0f}));

    m_host.dispatch(effEditClose);
    EXPECT_EQ(g_log.removed, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_host.dispatch(effEditIdle);
    EXPECT_EQ(g_log.ticks, 1);
    EXPECT_EQ(m_host.dispatch(effEditKeyDown, 'a', 7), 0);
    // The next open makes a new view.
    ASSERT_EQ(m_host.dispatch(effEditOpen, 0, 0, window), 1);
    // One view from SetUp and one from each successful open. The open with a null window made
    // none.
    EXPECT_EQ(g_log.created, 3);
}

TEST_F(Vst2Editor, AViewThatWantsAnotherSizeAsksTheHostFirst)
{
    ERect* rect = nullptr;
    ASSERT_EQ(m_host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_EQ(m_host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(1)), 1);
    // Read after the open, because the view made during SetUp has been let go and a pointer to it
    // would be stale.
    FakeView* const view = g_lastView;
    // The size it has needs nobody.
    EXPECT_EQ(view->grow(860, 537), vst3::kResultOk);
    EXPECT_EQ(m_host.count(audioMasterSizeWindow), 0);

    // When the host declines, the view gets kResultFalse and no onSize call.
    m_host.sizeWindowAnswer = 0;
    EXPECT_EQ(view->grow(900, 600), vst3::kResultFalse);
    EXPECT_TRUE(g_log.sizes.empty());

    m_host.sizeWindowAnswer = 1;
    m_host.clearCalls();
    EXPECT_EQ(view->grow(900, 600), vst3::kResultOk);
    const std::vector<hosttest::Vst2HostCall> calls = m_host.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, audioMasterSizeWindow);
    // The request carries the width in index and the height in value.
    EXPECT_EQ(calls[0].index, 900);
    EXPECT_EQ(calls[0].value, 600);
    ASSERT_EQ(g_log.sizes.size(), 1u);
    EXPECT_EQ(g_log.sizes[0].right, 900);
    // Once the host has agreed, the rectangle reports the new size in place of 860 by 537.
    ASSERT_EQ(m_host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right, 900);
    EXPECT_EQ(rect->bottom, 600);
}

} // namespace
