/*
 * Checks StandInRootDsp mostly through the kzDSP interface: the size and flags of its parameter
 * table, its reports to a host adapter, the bytes it keeps as its chunk, and the assignments it
 * adds to a table. Each test builds its own instance, holds it as a kzDSP pointer and casts to the
 * concrete class or another interface where it needs more. Null hosts and a null assignment table
 * are passed in too.
 */
#include "kiv/FourCC.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/StandInRootDsp.h"

#include "ProbeDsp.h"
#include "support/RecordingHostAdapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using ormel2test::HostCall;
using testing::ElementsAre;

// Ends the object through release() instead of delete, so that a unique_ptr can own it.
struct DspDeleter {
    void operator()(kzDSP* dsp) const { dsp->release(); }
};

TEST(StandInRootDsp, HasTheShapeOfTheInstrumentsTable)
{
    std::unique_ptr<kzDSP, DspDeleter> dsp(new StandInRootDsp(nullptr, nullptr));
    ASSERT_NE(dsp, nullptr);
    EXPECT_NE(dynamic_cast<kiv::CInterfaceComponent*>(dsp.get()), nullptr);
    EXPECT_EQ(dsp->getParameterCount(false), 148);
    EXPECT_EQ(dsp->getParameterCount(true), 181);
    std::vector<int> fixed;
    for (int i = 0; i < 181; ++i) {
        const kzParameterDescriptor* row = dsp->getParameterInfo(i);
        ASSERT_NE(row, nullptr);
        if (!row->isAutomatable())
            fixed.push_back(i);
    }
    // Four runs of four, ten apart and all below 148, so rows 148 to 180 are all automatable.
    EXPECT_THAT(fixed, ElementsAre(114, 115, 116, 117, 124, 125, 126, 127, 134, 135, 136, 137, 144, 145, 146, 147));
}

TEST(StandInRootDsp, ReportsToItsParentAndKeepsTheChunkAsBytes)
{
    // Declared before the DSP, so it is destroyed after it; the DSP keeps a pointer to it.
    ormel2test::RecordingHostAdapter host;
    std::unique_ptr<kzDSP, DspDeleter> dsp(new StandInRootDsp(&host, nullptr));
    auto* standIn = static_cast<StandInRootDsp*>(dsp.get());
    standIn->setAutomation(&host);
    EXPECT_EQ(standIn->automation(), &host);
    host.setDspInterface(dsp.get());
    standIn->reportParameter(7, 0.5f);
    standIn->reportParameter(7, 0.5f); // unchanged: set without a report
    EXPECT_THAT(host.calls, ElementsAre(HostCall{HostCall::ParameterChanged, 7, 0.5f, {}, dsp.get()}));
    EXPECT_EQ(dsp->getParameter(7), 0.5f);

    // The zero byte inside would end a C string, so getting all 5 bytes back shows that the given
    // length counts.
    const char bytes[] = {1, 2, 3, 0, 5};
    EXPECT_TRUE(dsp->setData(kiv::fourCC("chnk"), bytes, 5));
    int size = 0;
    const void* back = dsp->getData(kiv::fourCC("chnk"), &size);
    ASSERT_EQ(size, 5);
    EXPECT_EQ(std::memcmp(back, bytes, 5), 0);
    EXPECT_FALSE(dsp->setData(kiv::fourCC("midi"), bytes, 5));
    // size still holds 5 from the read above, so the 0 shows that a refused tag writes it too.
    EXPECT_EQ(dsp->getData(kiv::fourCC("midi"), &size), nullptr);
    EXPECT_EQ(size, 0);

    std::unique_ptr<kzDSP, DspDeleter> orphan(new StandInRootDsp(nullptr, nullptr));
    static_cast<StandInRootDsp*>(orphan.get())->reportParameter(3, 0.25f);
    EXPECT_EQ(orphan->getParameter(3), 0.25f);
}

TEST(StandInRootDsp, AddsTheDefaultAssignmentsAndAcceptsEveryAssignment)
{
    std::unique_ptr<kzDSP, DspDeleter> dsp(new StandInRootDsp(nullptr, nullptr));
    auto* const root = dynamic_cast<kivPlugin::IRootAssignments*>(dsp.get());
    ASSERT_NE(root, nullptr);
    InstanceAssignments table(nullptr, nullptr, dsp.get(), nullptr);
    root->addDefaultAssignments(nullptr);
    root->addDefaultAssignments(&table);
    root->setAssignments(&table);
    EXPECT_EQ(static_cast<StandInRootDsp*>(dsp.get())->assignments(), &table);
    EXPECT_EQ(table.assignmentCount(), 61);
    const std::vector<CSolvaneAssignment*> five = table.assignments(82);
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0]->parameterIndex, 5);
    EXPECT_EQ(five[0]->target, static_cast<kivPlugin::IDSPInterface*>(dsp.get()));
    for (const int channel : {0, 15})
        EXPECT_TRUE(root->applyAssignment(channel, five[0], 0.5f));
}

} // namespace
