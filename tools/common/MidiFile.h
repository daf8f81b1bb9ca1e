#pragma once

#include "kiv/MidiMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Standard MIDI files (formats 0 and 1) for the offline render tool and its
// tests: every track merged into one list of timed messages, the tempo map
// applied. Every length, count and variable-length number is checked against
// the bytes that exist.
namespace ormel2test {

struct MidiFileEvent {
    double seconds = 0.0;
    MidiMessage message;
    // A system-exclusive message: 0xF0 and the bytes that follow it (message
    // holds its first four bytes).
    std::vector<std::uint8_t> sysex;
};

// A note-on of key at start and its note-off (velocity 64) length later,
// on channel (taken modulo 16).
void appendNote(std::vector<MidiFileEvent>& events, int channel, int key, int velocity, double start, double length);
// In time order; events at one time keep their order.
void sortByTime(std::vector<MidiFileEvent>& events);

struct MidiFileData {
    int format = 0;
    int tracks = 0;
    double firstTempo = 120.0; // bpm, the file's first tempo change at time 0
    double lengthSeconds = 0.0; // the last event, end-of-track included
    std::vector<MidiFileEvent> events; // in time order, file order among equals
};

// Limits of what a file may ask for.
constexpr std::size_t kMidiFileMaxEvents = 1000000;
constexpr double kMidiFileMaxSeconds = 3600.0;

// False with a reason for anything that is not a readable format 0 or 1 file.
bool decodeMidiFile(const std::uint8_t* bytes, std::size_t size, MidiFileData& data, std::string* error = nullptr);
bool readMidiFile(const std::string& path, MidiFileData& data, std::string* error = nullptr);

// A format 0 file of the events (channel messages and system-exclusive
// messages at their times) with one tempo; for tests and fuzz seeds.
std::vector<std::uint8_t> encodeMidiFile(
    const std::vector<MidiFileEvent>& events, int ticksPerQuarter = 480, double tempo = 120.0);

} // namespace ormel2test
