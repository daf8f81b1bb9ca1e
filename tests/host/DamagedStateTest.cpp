// A saved state of the running instrument, damaged and restored as a host
// restores a project: through the processor's setState, then the
// controller's setComponentState and setState, with idle ticks and blocks
// between. Nothing may wait for a user (this process shows no window),
// nothing may crash, and the instrument plays its own state afterwards.

#include "HostRig.h"

#include "support/DebugCapture.h"
#include "tools/common/DemoContent.h"

#include "platform/vst3/MemoryStream.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vst3;

class DamagedState : public testing::Test {
protected:
    DamagedState()
        : m_settings(std::string())
    {
        ormel2test::installContentFolder(m_settings.folder().path() + "/programs", true);
    }

    void SetUp() override
    {
        ASSERT_EQ(m_processor.initialize(), kResultOk);
        ASSERT_EQ(m_processor.setup(), kResultOk);
        ASSERT_EQ(m_controller.initialize(m_processor.context()), kResultOk);
        m_controller.connect(m_processor);
        // Banks load at idle.
        m_processor.runLoop()->advance(400);
    }

    std::vector<char> saved()
    {
        MemoryStream stream;
        EXPECT_EQ(m_processor.component()->getState(&stream), kResultOk);
        return stream.bytes();
    }

    void restore(const std::vector<char>& bytes)
    {
        MemoryStream forProcessor(bytes.data(), bytes.size());
        m_processor.component()->setState(&forProcessor);
        MemoryStream forController(bytes.data(), bytes.size());
        m_controller.controller()->setComponentState(&forController);
        MemoryStream own(bytes.data(), bytes.size());
        m_controller.controller()->setState(&own);
    }

    // A block of frames with a note-on at its start; the largest magnitude.
    double play(int frames, int16 pitch)
    {
        m_block.noteOn(0, 0, pitch, 0.8f);
        ProcessData& data = m_block.prepare(frames, 0, 2);
        EXPECT_EQ(m_processor.audio()->process(data), kResultOk);
        m_block.events.clear();
        double peak = 0.0;
        for (int channel = 0; channel < 2; ++channel) {
            for (int i = 0; i < frames; ++i)
                peak = std::max(peak, static_cast<double>(std::fabs(m_block.output(channel)[i])));
        }
        return peak;
    }

    static int visibleBoxes()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<QMessageBox*>(widget) && widget->isVisible();
        return count;
    }

    hosttest::IsolatedSettings m_settings;
    hosttest::Processor m_processor;
    hosttest::Controller m_controller;
    hosttest::Block m_block;
};

TEST_F(DamagedState, ThreeHundredSingleBitFlipsNeverBlockNorCrash)
{
    const std::vector<char> state = saved();
    ASSERT_GT(state.size(), 1000u);
    std::mt19937 random(23);
    std::uniform_int_distribution<std::size_t> anyBit(0, state.size() * 8 - 1);
    for (int n = 0; n < 300; ++n) {
        std::vector<char> bytes = state;
        const std::size_t bit = anyBit(random);
        bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
        SCOPED_TRACE("bit " + std::to_string(bit));
        restore(bytes);
        // Idle ticks show what the restore queued, then a block plays.
        m_processor.runLoop()->advance(100);
        play(256, 60);
    }
    EXPECT_EQ(visibleBoxes(), 0);

    restore(state);
    m_processor.runLoop()->advance(400);
    double peak = 0.0;
    for (int block = 0; block < 16; ++block)
        peak = std::max(peak, play(512, static_cast<int16>(60 + block)));
    EXPECT_GT(peak, 1e-3);
}

TEST_F(DamagedState, ANewerSetupIsRefusedInTheLogWithoutAWindow)
{
    std::vector<char> state = saved();
    // The setup envelope's product name in UTF-16; the minimum reader
    // version follows it. Its top bit asks for a reader of version 2^31.
    const std::string name("\0O\0r\0m\0e\0l\0!\0002", 14);
    const auto at = std::search(state.begin(), state.end(), name.begin(), name.end());
    ASSERT_NE(at, state.end());
    *(at + 14) = static_cast<char>(0x80);

    const ormel2test::DebugCapture log;
    restore(state);
    m_processor.runLoop()->advance(200);
    EXPECT_TRUE(log.contains("incompatible settings: The settings you are trying to load are incompatible"))
        << log.all();
    EXPECT_EQ(visibleBoxes(), 0);
    EXPECT_GT(play(4096, 60), 1e-3);
}

} // namespace
