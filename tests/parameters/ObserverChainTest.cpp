/*
 * Checks when a DSP's reports reach the observers in its chain, and in what order. A plain value
 * change made off the loader thread is stored at once, but its report waits in the chain until
 * idle(). One made on the loader thread is reported inside the call. The Watched fixture attaches
 * a proxy before each test body, so those tests start with a chain holding one entry. The
 * remaining tests build their own DSP, because they look at how a chain is made, joined and left.
 * The last one covers the linked list of assignments on its own.
 */
#include "parameters/R7Assignment.h"
#include "parameters/R7ObserverChain.h"
#include "parameters/kzDSPProxy.h"

#include "ObserverTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using observertest::offLoaderThread;
using observertest::RecordingTarget;
using observertest::Report;
using observertest::TableDSP;

constexpr int kParams = 16;
// The value of a multi-character literal is up to the compiler. Both ids lie outside the rows 0 to
// 15 of the test DSP.
const int kMute = static_cast<int>('mute');
const int kSolo = static_cast<int>('solo');

// A DSP watched by one proxy, as an editor page watches the root DSP.
class Watched : public ::testing::Test {
protected:
    // Attaching installs the chain, so chain() finds one in every test body.
    Watched() { proxy.attach(); }

    Report changed(int index, float value) { return {&dsp, kzEventValueChanged, index, value}; }
    Kiv::R7::R7ObserverChain* chain() { return Kiv::R7::R7ObserverChain::find(&dsp); }

    // The order of these members matters: the proxy takes the addresses of the other two, so it is
    // built last and destroyed first.
    TableDSP dsp{kParams};
    RecordingTarget target;
    kzDSPProxy proxy{&dsp, &target};
};

TEST_F(Watched, AChangeOffTheLoaderThreadWaitsForIdleAndKeepsTheLatestValue)
{
    // The helper joins its thread before returning, so both writes are finished when the checks
    // run and the reports need no lock.
    offLoaderThread([&] {
        dsp.setParameter(7, 0.2f);
        dsp.setParameter(7, 0.8f);
    });
    EXPECT_EQ(dsp.getParameter(7), 0.8f);
    EXPECT_TRUE(target.reports.empty());

    dsp.idle();
    EXPECT_EQ(target.reports, std::vector<Report>{changed(7, 0.8f)});
    // Delivery used up the held value, so a second idle() has nothing to send.
    dsp.idle();
    EXPECT_EQ(target.reports.size(), 1u);
}

// The writes go to 9, 3, 15 and 0 but are reported as 0, 3, 9 and 15: the index decides the order,
// not the time of writing.
TEST_F(Watched, HeldBackValuesComeOutInParameterOrder)
{
    offLoaderThread([&] {
        dsp.setParameter(9, 0.9f);
        dsp.setParameter(3, 0.3f);
        dsp.setParameter(15, 0.5f);
        dsp.setParameter(0, 0.1f);
    });
    dsp.idle();
    EXPECT_EQ(
        target.reports, (std::vector<Report>{changed(0, 0.1f), changed(3, 0.3f), changed(9, 0.9f), changed(15, 0.5f)}));
}

TEST_F(Watched, NegativeValuesAreHeldBackAndDeliveredToo)
{
    offLoaderThread([&] {
        dsp.setParameter(1, -1.0f);
        dsp.setParameter(2, -0.25f);
        // Replaces the -0.25 still waiting for parameter 2, so two reports come out, not three.
        dsp.setParameter(2, -0.0f);
    });
    dsp.idle();
    ASSERT_EQ(target.reports.size(), 2u);
    EXPECT_EQ(target.reports[0], changed(1, -1.0f));
    // -0.0f compares equal to 0.0f, so comparing whole reports would not notice a lost sign. The
    // sign bit is checked instead.
    EXPECT_EQ(target.reports[1].index, 2);
    EXPECT_TRUE(std::signbit(target.reports[1].value));
}

TEST_F(Watched, AChangeOnTheLoaderThreadIsDeliveredAtOnce)
{
    // The test body runs on the loader thread, so the report arrives before setParameter() returns
    // and idle() adds no second copy.
    dsp.setParameter(7, 0.3f);
    EXPECT_EQ(target.reports, std::vector<Report>{changed(7, 0.3f)});
    dsp.idle();
    EXPECT_EQ(target.reports.size(), 1u);
}

TEST_F(Watched, OnlyPlainValueChangesOfTheWatchedDSPAreHeldBack)
{
    RecordingTarget direct; // a plain observer sees reports of every source
    chain()->add(&direct);
    TableDSP other{kParams};
    struct Case {
        kzDSP* source;
        int event;
        int index;
        bool heldBack;
    };
    // Holding back takes all three: the watched DSP as source, a value change as event and an
    // index within the table. Index 4 qualifies, while -1 and 16 lie just outside the rows 0 to
    // 15.
    const Case cases[] = {
        {&dsp, kzEventValueChanged, 4, true},
        {&dsp, kzEventValueChanged, kMute, false},
        {&dsp, kzEventValueChanged, kSolo, false},
        {&dsp, kzEventValueChanged, kParams, false},
        {&dsp, kzEventValueChanged, -1, false},
        {&dsp, kzEventDataChanged, 4, false},
        {&dsp, kzEventReportToParent, 4, false},
        {&other, kzEventValueChanged, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.event << " index " << c.index);
        direct.reports.clear();
        target.reports.clear();
        // Calling the chain directly lets a case name a foreign source, which dsp.setParameter()
        // could not do.
        offLoaderThread([&] { chain()->notify(c.source, c.event, c.index, 0.5f, nullptr, 0); });
        const Report report{c.source, c.event, c.index, 0.5f};
        EXPECT_EQ(direct.reports, c.heldBack ? std::vector<Report>{} : std::vector<Report>{report});
        // The proxy passes on only what concerns its DSP.
        const bool forProxy = !c.heldBack && c.source == &dsp;
        EXPECT_EQ(target.reports, forProxy ? std::vector<Report>{report} : std::vector<Report>{});

        // Now a held report reaches both observers. One that was delivered at once must still be
        // there exactly once.
        dsp.idle();
        EXPECT_EQ(direct.reports, std::vector<Report>{report});
        EXPECT_EQ(target.reports, (forProxy || c.heldBack) ? std::vector<Report>{report} : std::vector<Report>{});
    }
    // The observer is a local and dies before the fixture's DSP, so the chain must drop its
    // pointer first.
    chain()->clearEntriesOf(&direct);
}

TEST_F(Watched, ADetachedProxysEntryIsReused)
{
    RecordingTarget secondTarget;
    RecordingTarget thirdTarget;
    {
        // The end of this scope destroys the proxy without a call to detach(), and that alone must
        // take it out of the chain: its target stays empty below.
        kzDSPProxy second(&dsp, &secondTarget);
        second.attach();
        EXPECT_EQ(chain()->entryCount(), 2);
    }
    kzDSPProxy third(&dsp, &thirdTarget);
    third.attach();
    EXPECT_EQ(chain()->entryCount(), 2);

    dsp.setParameter(1, 0.5f);
    EXPECT_TRUE(secondTarget.reports.empty());
    EXPECT_EQ(thirdTarget.reports, std::vector<Report>{changed(1, 0.5f)});
    EXPECT_EQ(target.reports, std::vector<Report>{changed(1, 0.5f)});
}

TEST_F(Watched, ReportsReachTheNewestObserverFirstExceptInAReusedEntry)
{
    std::vector<char> order;
    RecordingTarget a, b, c, d;
    a.onNotify = [&](const Report&) { order.push_back('a'); };
    b.onNotify = [&](const Report&) { order.push_back('b'); };
    c.onNotify = [&](const Report&) { order.push_back('c'); };
    d.onNotify = [&](const Report&) { order.push_back('d'); };
    proxy.detach();
    chain()->add(&a); // takes the proxy's emptied entry
    chain()->add(&b);
    chain()->add(&c);
    dsp.raise(kzEventDataChanged, 0, 0.0f);
    EXPECT_EQ(order, (std::vector<char>{'c', 'b', 'a'}));

    chain()->clearEntriesOf(&b);
    // The new observer takes the emptied middle entry. Reports run from the last entry to the
    // first, so it is reached second although it was added last.
    chain()->add(&d);
    order.clear();
    dsp.raise(kzEventDataChanged, 0, 0.0f);
    EXPECT_EQ(order, (std::vector<char>{'c', 'd', 'a'}));
    EXPECT_EQ(chain()->entryCount(), 3);
    for (kzObserver* o : {&a, &c, &d})
        chain()->clearEntriesOf(o);
}

// Asks for value changes on the raising thread instead of at idle().
class AsyncObserver : public RecordingTarget {
public:
    bool wantsAsyncNotify() override { return true; }
};

// Gives the same answer as AsyncObserver, but from a proxy, where it must make no difference.
class AsyncProxy : public kzDSPProxy {
public:
    using kzDSPProxy::kzDSPProxy;
    bool wantsAsyncNotify() override { return true; }
};

TEST_F(Watched, AnObserverThatWantsAsyncReportsGetsThemAtOnceAndOnlyOnce)
{
    AsyncObserver async;
    chain()->add(&async);
    RecordingTarget asyncProxyTarget;
    AsyncProxy asyncProxy(&dsp, &asyncProxyTarget);
    asyncProxy.attach();

    offLoaderThread([&] { dsp.setParameter(5, 0.6f); });
    EXPECT_EQ(async.reports, std::vector<Report>{changed(5, 0.6f)});
    EXPECT_TRUE(asyncProxyTarget.reports.empty()); // proxies always wait
    EXPECT_TRUE(target.reports.empty());

    dsp.idle();
    // The value was also held for the two proxies. Sending it at idle() must skip the observer
    // that already has it.
    EXPECT_EQ(async.reports.size(), 1u);
    EXPECT_EQ(asyncProxyTarget.reports, std::vector<Report>{changed(5, 0.6f)});
    EXPECT_EQ(target.reports, std::vector<Report>{changed(5, 0.6f)});
    chain()->clearEntriesOf(&async);
}

TEST(ObserverChain, AChainWithoutEntriesHoldsNothingBack)
{
    TableDSP dsp{kParams};
    Kiv::R7::R7ObserverChain* chain = Kiv::R7::R7ObserverChain::install(&dsp);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->parameterCount(), kParams);
    // Nobody is attached, so the change is not kept. Otherwise the proxy attached below would
    // receive a value from before its time.
    offLoaderThread([&] { dsp.setParameter(2, 0.5f); });

    RecordingTarget target;
    kzDSPProxy proxy(&dsp, &target);
    proxy.attach();
    EXPECT_EQ(Kiv::R7::R7ObserverChain::find(&dsp), chain);
    dsp.idle();
    EXPECT_TRUE(target.reports.empty());
}

TEST(ObserverChain, AReportThatDetachesObserversDoesNotWaitForItself)
{
    TableDSP dsp{kParams};
    RecordingTarget firstTarget, secondTarget;
    // Held by pointer so that the callback can destroy a proxy in the middle of a delivery.
    auto first = std::make_unique<kzDSPProxy>(&dsp, &firstTarget);
    auto second = std::make_unique<kzDSPProxy>(&dsp, &secondTarget);
    first->attach();
    second->attach(); // newest: reached first
    // Runs inside idle(), while the chain is delivering. If detaching waited for this very report
    // to finish, the test would hang here.
    secondTarget.onNotify = [&](const Report&) {
        first.reset();
        second->detach();
    };
    offLoaderThread([&] {
        dsp.setParameter(1, 0.1f);
        dsp.setParameter(2, 0.2f);
    });
    dsp.idle();
    // Parameter 2 was waiting as well, but no proxy is left when its turn comes, so one report is
    // all that arrives.
    EXPECT_EQ(secondTarget.reports.size(), 1u);
    EXPECT_TRUE(firstTarget.reports.empty());
}

TEST(DSPProxy, AttachMakesTheChainOnceAndNeedsADSP)
{
    TableDSP dsp{kParams};
    RecordingTarget target;
    kzDSPProxy first(&dsp, &target), second(&dsp, &target), none(nullptr, &target);
    none.attach();
    none.detach();
    // Building a proxy installs nothing, and attaching one without a DSP does nothing. The first
    // real attach() makes the chain.
    EXPECT_EQ(dsp.observer(), nullptr);
    first.attach();
    Kiv::R7::R7ObserverChain* chain = Kiv::R7::R7ObserverChain::find(&dsp);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(dsp.observer(), chain);
    EXPECT_EQ(chain->dsp(), &dsp);
    second.attach();
    EXPECT_EQ(Kiv::R7::R7ObserverChain::find(&dsp), chain);
    EXPECT_EQ(chain->entryCount(), 2);
}

TEST(DSPProxy, ADSPWithAnotherKindOfObserverCannotBeJoined)
{
    TableDSP dsp{kParams};
    // The DSP's observer is now something other than a chain, so the proxy has nothing to join and
    // must leave it in place.
    dsp.installObserver(new RecordingTarget());
    RecordingTarget target;
    kzDSPProxy proxy(&dsp, &target);
    proxy.attach();
    dsp.setParameter(0, 1.0f);
    EXPECT_TRUE(target.reports.empty());
    proxy.detach();
}

TEST(DSPProxy, ForgetsTheDSPWhenItIsReleased)
{
    auto* dsp = new TableDSP(kParams);
    RecordingTarget target;
    kzDSPProxy proxy(dsp, &target);
    proxy.attach();
    // Releasing raises a last report with index -1, after which the proxy no longer points to the
    // DSP.
    dsp->release();
    ASSERT_EQ(target.reports.size(), 1u);
    EXPECT_EQ(target.reports[0].event, kzEventReleased);
    EXPECT_EQ(target.reports[0].index, -1);
    EXPECT_EQ(proxy.dsp(), nullptr);
    // From here the proxy must act like one built without a DSP, since the old pointer is no
    // longer valid.
    proxy.detach();
    proxy.attach();
    EXPECT_EQ(proxy.getParameterInfo(0), nullptr);
}

TEST(DSPProxy, ForwardsFlushesAndAnswersRows)
{
    TableDSP dsp{kParams};
    RecordingTarget target;
    kzDSPProxy proxy(&dsp, &target);
    // The proxy was never attached: flushing and row lookups do not go through the chain.
    proxy.flushPending();
    EXPECT_EQ(target.flushes, 1);
    // The mute and solo ids have no row in the table and are answered with shared descriptors. Any
    // other index past the table gives null.
    EXPECT_EQ(proxy.getParameterInfo(kMute), &kzParameterDescriptor::Mute);
    EXPECT_EQ(proxy.getParameterInfo(kSolo), &kzParameterDescriptor::Solo);
    EXPECT_EQ(proxy.getParameterInfo(3), dsp.getParameterInfo(3));
    EXPECT_EQ(proxy.getParameterInfo(kParams), nullptr);

    proxy.setTarget(nullptr);
    proxy.flushPending();
    proxy.notify(&dsp, kzEventValueChanged, 1, 0.5f, nullptr, 0);
    EXPECT_TRUE(target.reports.empty());
}

// Counts destructions in an int owned by the test, which must outlive the objects.
class CountedAssignment : public Kiv::R7::R7Assignment {
public:
    explicit CountedAssignment(int* deleted)
        : m_deleted(deleted)
    { }
    ~CountedAssignment() override { ++*m_deleted; }

private:
    int* m_deleted;
};

TEST(R7Assignment, AppendLinksAtTheEndAndDeletingTheHeadDeletesTheList)
{
    int deleted = 0;
    auto* head = new CountedAssignment(&deleted);
    std::vector<Kiv::R7::R7Assignment*> items{head};
    for (int i = 0; i < 100000; ++i) {
        items.push_back(new CountedAssignment(&deleted));
        // Linked by hand, so append() is called just once, on a list that is already long.
        items[items.size() - 2]->next = items.back();
    }
    auto* last = new CountedAssignment(&deleted);
    head->append(last);
    EXPECT_EQ(items.back()->next, last);
    EXPECT_EQ(last->next, nullptr);
    // Deletes the head, the 100000 linked items and the appended one, 100002 in all. The vector
    // holds plain pointers, which dangle from here on.
    delete head;
    EXPECT_EQ(deleted, 100002);
}

} // namespace
