/*
 * Gives assignment tests a clock they move themselves and short builders for MIDI messages, so
 * time and input depend on the test alone.
 */
#pragma once

#include "kiv/MidiMessage.h"
#include "kivPlugin/InstanceAssignments.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace assignmenttest {

// A monotonic clock moved by hand; any thread may read it.
class ManualClock {
public:
    InstanceAssignments::Clock function()
    {
        // Captures this, so the clock must outlive every function it hands out.
        return [this] { return std::chrono::nanoseconds(m_now.load(std::memory_order_relaxed)); };
    }
    void advance(std::chrono::milliseconds step)
    {
        m_now.fetch_add(std::chrono::nanoseconds(step).count(), std::memory_order_relaxed);
    }

private:
    std::atomic<std::int64_t> m_now{1000000000};
};

inline MidiMessage controller(int number, int value, int channel = 0)
{
    // The channel fills the low four bits of the status byte, so it must lie in 0 to 15: channel 2
    // gives 0xB2.
    return {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(number),
        static_cast<std::uint8_t>(value), 0};
}

inline MidiMessage noteOn(int key, int velocity, int channel = 0)
{
    return {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
        static_cast<std::uint8_t>(velocity), 0};
}

inline MidiMessage programChange(int number, int channel = 0)
{
    return {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(number), 0, 0};
}

} // namespace assignmenttest
