// Feeds arbitrary bytes to the render tool's standard MIDI file reader.
#include "common/FuzzTarget.h"

#include "tools/common/DemoPhrase.h"
#include "tools/common/MidiFile.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ormel2test::MidiFileData file;
    if (ormel2test::decodeMidiFile(data, size, file)) {
        // Starting from zero makes a negative time on the first event trap as well.
        double last = 0.0;
        // The order check is negated because a NaN time compares false with everything: it would
        // slip past a plain "less than" test, and past the length limit.
        for (const ormel2test::MidiFileEvent& e : file.events) {
            // Times never run backwards and stay within the length limit.
            if (!(e.seconds >= last) || e.seconds > ormel2test::kMidiFileMaxSeconds)
                __builtin_trap();
            last = e.seconds;
        }
        // The result is dropped; the call is there to run the frame conversion, at 48 kHz, on
        // every event list the reader accepts.
        ormel2test::toFrames(file.events, 48000.0);
    }
    return 0;
}

void ormel2WriteSeeds(const std::string& dir)
{
    auto seed = [&dir](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        ormel2WriteSeed(dir, name, std::vector<char>(bytes.begin(), bytes.end()));
    };
    seed("demo_phrase.mid", ormel2test::encodeMidiFile(ormel2test::demoPhraseEvents()));
    ormel2test::MidiFileEvent tuning;
    tuning.sysex = {0xF0, 0x7F, 0x7F, 0x08, 0x08, 0x00, 0x00, 0x01};
    // One byte for each of the twelve notes of the octave, where 64 means no shift in cents: 60
    // lowers C by 4 cents and 71 raises B by 7.
    for (int i = 0; i < 12; ++i)
        tuning.sysex.push_back(static_cast<std::uint8_t>(60 + i));
    // The end byte has to follow the twelve tuning bytes to close the message.
    tuning.sysex.push_back(0xF7);
    std::vector<ormel2test::MidiFileEvent> events = ormel2test::singleNoteEvents(60, 0);
    events.push_back(tuning);
    seed("note_and_tuning.mid", ormel2test::encodeMidiFile(events, 96, 90.0));
}
