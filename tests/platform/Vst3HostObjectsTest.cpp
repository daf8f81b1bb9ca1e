// The host library's own objects: the hand-driven run loop, messages and
// attributes, the block's lists and the recording component handler.

#include "ormel2-host/HostObjects.h"
#include "ormel2-host/ProcessLists.h"

#include "platform/vst3/Interfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace vst3;
using namespace ormel2host;

// A timer or event handler that runs a callback.
class Handler : public FObject, public Linux::ITimerHandler, public Linux::IEventHandler {
public:
    // The callback runs for timer ticks and for readable descriptors alike, so one handler object
    // can be registered as either.
    explicit Handler(std::function<void()> callback)
        : m_callback(std::move(callback))
    { }

    tresult queryInterface(const TUID queriedIid, void** obj) override
    {
        // Both handler interfaces have to be named here, since the run loop takes the same object
        // as a timer handler and as an event handler.
        return answerInterfaces<Linux::ITimerHandler, Linux::IEventHandler>(this, queriedIid, obj);
    }
    VST3_REFCOUNT_METHODS

    void onTimer() override { m_callback(); }
    void onFDIsSet(Linux::FileDescriptor fd) override
    {
        // Stored before the callback runs, so the callback and the test can both see which
        // descriptor the loop passed.
        m_fd = fd;
        m_callback();
    }

    // -1 is no valid descriptor, so a handler that was not called differs from one called with
    // descriptor 0.
    Linux::FileDescriptor m_fd = -1;

private:
    // The tests' lambdas capture locals by reference, so those locals must live as long as the
    // loop can still call the handler.
    std::function<void()> m_callback;
};

TEST(Vst3RunLoop, AdvanceFiresDueTimersInTimeOrder)
{
    auto runLoop = makeObject<RunLoop>();
    std::string order;
    auto a = makeObject<Handler>([&] { order += 'a'; });
    auto b = makeObject<Handler>([&] { order += 'b'; });
    ASSERT_EQ(runLoop->registerTimer(a.get(), 30), kResultOk);
    ASSERT_EQ(runLoop->registerTimer(b.get(), 50), kResultOk);
    // Timer a is due at 30, 60 and 90, timer b at 50 and 100, which gives a b a a b. A timer due
    // exactly at the target time still fires, as b does at 100.
    EXPECT_EQ(runLoop->advance(100), 5);
    EXPECT_EQ(order, "abaab");
    EXPECT_EQ(runLoop->now(), 100u);
    // At time 100 the next due times are 120 and 150, yet both timers run: fireTimers goes once
    // round the registered timers without regard to their intervals.
    EXPECT_EQ(runLoop->fireTimers(), 2);
    EXPECT_EQ(order, "abaabab");
}

TEST(Vst3RunLoop, CallbacksMayChangeTheTimers)
{
    auto runLoop = makeObject<RunLoop>();
    int late = 0;
    auto lateTimer = makeObject<Handler>([&] { ++late; });
    // Declared before it is assigned, because the callback has to name its own handler. The
    // capture is by reference, so the handler holds no count on itself.
    IPtr<Handler> once;
    once = makeObject<Handler>([&] {
        // The loop gives up its reference while the callback is still running; the local pointer
        // keeps the handler alive until it returns.
        runLoop->unregisterTimer(once.get());
        runLoop->registerTimer(lateTimer.get(), 10);
    });
    ASSERT_EQ(runLoop->registerTimer(once.get(), 10), kResultOk);
    // Fires at 10, which makes the other timer due at 20 and 30.
    EXPECT_EQ(runLoop->advance(30), 3);
    // The three calls are one from the first timer at 10 and two from its replacement, whose
    // interval counts from the time of the registration, not from 0.
    EXPECT_EQ(late, 2);
    EXPECT_EQ(runLoop->timerCount(), 1);

    // fireTimers skips a timer that an earlier callback of the round removed.
    auto remover = makeObject<Handler>([&] { runLoop->unregisterTimer(lateTimer.get()); });
    // Registered anew so that it stands behind the remover in the round. In the other order it
    // would have fired before it could be removed.
    runLoop->unregisterTimer(lateTimer.get());
    runLoop->registerTimer(remover.get(), 5);
    runLoop->registerTimer(lateTimer.get(), 5);
    EXPECT_EQ(runLoop->fireTimers(), 1);
    EXPECT_EQ(late, 2);
    once.reset();
}

TEST(Vst3RunLoop, RegistrationAnswers)
{
    auto runLoop = makeObject<RunLoop>();
    auto handler = makeObject<Handler>([] {});
    EXPECT_EQ(runLoop->registerTimer(nullptr, 40), kInvalidArgument);
    EXPECT_EQ(runLoop->registerTimer(handler.get(), 0), kInvalidArgument);
    // Removing something that was not registered gives kResultFalse, which sets it apart from the
    // kInvalidArgument of a null handler, a zero interval or a negative descriptor.
    EXPECT_EQ(runLoop->unregisterTimer(handler.get()), kResultFalse);
    EXPECT_EQ(runLoop->registerEventHandler(handler.get(), -1), kInvalidArgument);
    EXPECT_EQ(runLoop->unregisterEventHandler(handler.get()), kResultFalse);
    ASSERT_EQ(runLoop->registerTimer(handler.get(), 40), kResultOk);
    EXPECT_EQ(runLoop->timerInterval(handler.get()), 40u);
    // A registered timer holds a reference until it is unregistered.
    EXPECT_EQ(handler->refCount(), 2u);
    // While refusing, the loop turns down removal as well as registration, and the timer
    // registered before stays in place.
    runLoop->setRefuseAll(true);
    EXPECT_EQ(runLoop->registerTimer(handler.get(), 40), kNotImplemented);
    EXPECT_EQ(runLoop->unregisterTimer(handler.get()), kNotImplemented);
    runLoop->setRefuseAll(false);
    // Succeeds because the refused call above left the timer registered. The count then falls back
    // to the one reference held by the local pointer.
    EXPECT_EQ(runLoop->unregisterTimer(handler.get()), kResultOk);
    EXPECT_EQ(handler->refCount(), 1u);
}

TEST(Vst3RunLoop, EventHandlersRunWhenTheirDescriptorIsReadable)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto runLoop = makeObject<RunLoop>();
    int calls = 0;
    auto handler = makeObject<Handler>([&] {
        char c;
        // The byte has to be taken out of the pipe, or the descriptor would stay readable and the
        // next poll would report it again.
        EXPECT_EQ(read(fds[0], &c, 1), 1);
        ++calls;
    });
    ASSERT_EQ(runLoop->registerEventHandler(handler.get(), fds[0]), kResultOk);
    EXPECT_EQ(runLoop->pollEvents(0), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(runLoop->pollEvents(100), 1);
    EXPECT_EQ(handler->m_fd, fds[0]);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(runLoop->unregisterEventHandler(handler.get()), kResultOk);
    // Makes the descriptor readable once more, so the 0 from the next poll comes from the missing
    // handler and not from an empty pipe.
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    EXPECT_EQ(runLoop->pollEvents(0), 0);
    close(fds[0]);
    close(fds[1]);
}

TEST(Vst3HostApplication, CreatesMessagesAndAnswersTheRunLoopWhenItHasOne)
{
    auto bare = makeObject<HostApplication>();
    String128 name{};
    ASSERT_EQ(bare->getName(name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"ormel2-host");
    // A context built without a run loop must not answer for the interface, since plug-ins learn
    // from this query whether timers are to be had.
    EXPECT_FALSE(queryAs<Linux::IRunLoop>(static_cast<IHostApplication*>(bare.get())));
    auto runLoop = makeObject<RunLoop>();
    auto withLoop = makeObject<HostApplication>(runLoop);
    // The context hands out the run loop object itself and not a wrapper. The cast makes both
    // sides pointers to the same base, so the addresses can be compared.
    EXPECT_EQ(queryAs<Linux::IRunLoop>(static_cast<IHostApplication*>(withLoop.get())).get(),
        static_cast<Linux::IRunLoop*>(runLoop.get()));

    TUID messageId;
    std::memcpy(messageId, IMessage::iid.bytes, 16);
    void* obj = nullptr;
    ASSERT_EQ(bare->createInstance(messageId, messageId, &obj), kResultOk);
    // createInstance leaves its caller owning one reference, and the smart pointer takes that one
    // over.
    const auto message = IPtr<IMessage>::adopt(static_cast<IMessage*>(obj));
    // A new message has a null id, not an empty string, so a reader has to test for null before
    // comparing.
    EXPECT_EQ(message->getMessageID(), nullptr);
    message->setMessageID("hello");
    EXPECT_STREQ(message->getMessageID(), "hello");
    ASSERT_NE(message->getAttributes(), nullptr);

    TUID componentId;
    std::memcpy(componentId, IComponent::iid.bytes, 16);
    // Starts out non-null to show that a refused request clears the pointer.
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(bare->createInstance(componentId, componentId, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // The class id is a known one here, but the interface asked for does not belong to it; both
    // ids must fit.
    EXPECT_EQ(bare->createInstance(messageId, componentId, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST(Vst3HostApplication, AttributesKeepTheirTypeAndStringsFitTheBufferInBytes)
{
    auto context = makeObject<HostApplication>();
    TUID listId;
    std::memcpy(listId, IAttributeList::iid.bytes, 16);
    void* obj = nullptr;
    ASSERT_EQ(context->createInstance(listId, listId, &obj), kResultOk);
    const auto list = IPtr<IAttributeList>::adopt(static_cast<IAttributeList*>(obj));

    ASSERT_EQ(list->setInt("count", 7), kResultOk);
    ASSERT_EQ(list->setFloat("gain", 0.5), kResultOk);
    ASSERT_EQ(list->setString("name", u"hello"), kResultOk);
    const char bytes[] = {1, 2, 3};
    ASSERT_EQ(list->setBinary("blob", bytes, 3), kResultOk);

    int64 count = 0;
    double gain = 0.0;
    EXPECT_EQ(list->getInt("count", count), kResultOk);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(list->getFloat("gain", gain), kResultOk);
    EXPECT_EQ(gain, 0.5);
    // The key exists but holds a float. There is no conversion between types, so the answer is the
    // same as for a missing key.
    EXPECT_EQ(list->getInt("gain", count), kResultFalse);
    EXPECT_EQ(list->getFloat("missing", gain), kResultFalse);

    TChar text[8];
    // The size is in bytes, 16 for eight characters; "hello" with its terminator needs 12.
    ASSERT_EQ(list->getString("name", text, sizeof text), kResultOk);
    EXPECT_EQ(std::u16string(text), u"hello");
    // Six bytes hold two characters and the terminator.
    ASSERT_EQ(list->getString("name", text, 6), kResultOk);
    EXPECT_EQ(std::u16string(text), u"he");
    // One byte cannot hold even the two-byte terminator, so the call fails instead of writing an
    // unterminated string.
    EXPECT_EQ(list->getString("name", text, 1), kResultFalse);

    const void* data = nullptr;
    uint32 size = 0;
    // Unlike getString, this sets a pointer and a size and fills no buffer of the caller.
    ASSERT_EQ(list->getBinary("blob", data, size), kResultOk);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
}

TEST(Vst3ProcessLists, QueuesKeepPointsSortedAndOnePointPerOffset)
{
    ParamValueQueue queue(5);
    int32 index = -1;
    queue.addPoint(64, 0.5, index);
    EXPECT_EQ(index, 0);
    // The index is the point's place after sorting: offset 0 goes in front and moves 64 from index
    // 0 to 1.
    queue.addPoint(0, 0.1, index);
    EXPECT_EQ(index, 0);
    queue.addPoint(32, 0.3, index);
    EXPECT_EQ(index, 1);
    // Offset 64 is taken already, so its value changes from 0.5 to 0.9 and the count stays at 3.
    queue.addPoint(64, 0.9, index);
    EXPECT_EQ(index, 2);
    ASSERT_EQ(queue.getPointCount(), 3);
    const std::pair<int32, double> expected[] = {{0, 0.1}, {32, 0.3}, {64, 0.9}};
    for (int32 i = 0; i < 3; ++i) {
        int32 offset = -1;
        ParamValue value = -1.0;
        ASSERT_EQ(queue.getPoint(i, offset, value), kResultOk);
        EXPECT_EQ(offset, expected[i].first);
        EXPECT_EQ(value, expected[i].second);
    }
    int32 offset = 0;
    ParamValue value = 0.0;
    EXPECT_EQ(queue.getPoint(3, offset, value), kInvalidArgument);
}

TEST(Vst3ProcessLists, QueuesHandedOutStayValidWhileTheBlockGrows)
{
    ParameterChanges changes;
    int32 index = -1;
    // The pointer is kept across 200 further additions. It would dangle if the list moved its
    // queues when it grows.
    IParamValueQueue* first = changes.addParameterData(1000, index);
    ASSERT_EQ(index, 0);
    for (ParamID id = 0; id < 200; ++id)
        changes.addParameterData(id, index);
    EXPECT_EQ(changes.getParameterCount(), 201);
    EXPECT_EQ(first->getParameterId(), 1000u);
    // Adding an id that is present returns its existing queue and index instead of a second queue.
    EXPECT_EQ(changes.addParameterData(1000, index), first);
    EXPECT_EQ(index, 0);
    // The 201 queues have indices 0 to 200, so 201 is the first one outside and gives null.
    EXPECT_EQ(changes.getParameterData(201), nullptr);
    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    // A cleared queue comes back empty under its new id.
    changes.addPoint(7, 3, 0.5);
    IParamValueQueue* reused = changes.getParameterData(0);
    EXPECT_EQ(reused->getParameterId(), 7u);
    EXPECT_EQ(reused->getPointCount(), 1);
}

TEST(Vst3ProcessLists, EventListHandsOutCopiesByIndex)
{
    EventList events;
    events.addNoteOn(3, 1, 60, 0.8f, 42);
    events.addNoteOff(9, 1, 60);
    Event e{};
    ASSERT_EQ(events.getEvent(1, e), kResultOk);
    EXPECT_EQ(e.type, Event::kNoteOffEvent);
    EXPECT_EQ(e.sampleOffset, 9);
    EXPECT_EQ(e.noteOff.pitch, 60);
    // A note-off added without a note id carries -1. noteOn and noteOff share storage in Event, so
    // the type has to be known before a member is read.
    EXPECT_EQ(e.noteOff.noteId, -1);
    ASSERT_EQ(events.getEvent(0, e), kResultOk);
    EXPECT_EQ(e.noteOn.noteId, 42);
    EXPECT_FLOAT_EQ(e.noteOn.velocity, 0.8f);
    EXPECT_EQ(events.getEvent(2, e), kInvalidArgument);
    EXPECT_EQ(events.getEvent(-1, e), kInvalidArgument);
}

TEST(Vst3ComponentHandlerThreaded, RecordsEditsFromSeveralThreads)
{
    auto handler = makeObject<ComponentHandler>();
    const auto edits = [&](ParamID id) {
        for (int i = 0; i < 1000; ++i)
            handler->performEdit(id, i / 1000.0);
    };
    std::thread audio(edits, 1);
    std::thread ui(edits, 2);
    // Reads the record while both threads are still adding to it, so reading and recording have to
    // exclude each other.
    for (int i = 0; i < 100; ++i)
        handler->calls();
    audio.join();
    ui.join();
    // Counted after both joins: two threads with 1000 edits each, so a lost entry would show as
    // less than 2000.
    EXPECT_EQ(handler->count(HandlerCall::PerformEdit), 2000);
    EXPECT_EQ(handler->count(HandlerCall::BeginEdit), 0);
    handler->restartComponent(kParamTitlesChanged);
    EXPECT_EQ(describe(handler->calls().back()), "restartComponent 0x10");
}

} // namespace
