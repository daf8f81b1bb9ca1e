#pragma once

#include <cstdint>

// A short MIDI message as it travels by pointer between host side, assignment
// table and engine. A system-exclusive message continues in the bytes that
// follow in the same buffer.
struct MidiMessage {
    std::uint8_t status = 0; // high nibble the kind, low nibble the channel
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t data3 = 0; // only the arpeggiator fills it

    enum Kind : std::uint8_t {
        NoteOff = 0x80,
        NoteOn = 0x90,
        Controller = 0xB0,
        ProgramChange = 0xC0,
        ChannelPressure = 0xD0,
        PitchBend = 0xE0,
    };

    constexpr std::uint8_t kind() const { return status & 0xF0; }
    constexpr int channel() const { return status & 0x0F; }
};

static_assert(sizeof(MidiMessage) == 4, "MidiMessage is four bytes");
