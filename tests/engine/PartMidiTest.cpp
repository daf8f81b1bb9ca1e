/*
 * Checks how a part turns MIDI messages into voices: voice stealing, the sustain pedal, mono
 * modes, unison, controller learn, pitch bend and key tuning. A small fixture opens a part with
 * one looped sample, and tests feed it messages and read back its list of active entries and the
 * voices those entries point to. Most cases sit in one table of play and judge function pairs,
 * each pair run on a fresh fixture so that parameters and held keys cannot leak between cases. The
 * remaining tests cover refused data bytes, controller routing and tuning directly. List positions
 * hold only until the next message or render, so keys are looked up again after either.
 */
#include "PartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace parttest;

// A part whose element 1 plays a looped sine on every key, so that voices
// sound until the notes end.
struct MidiPart {
    MidiPart()
    {
        // 480 Hz at 48000 Hz is 100 frames per cycle, so 4800 frames hold 48 whole cycles and the
        // end of the wave meets its start when it loops.
        const int item = rig.add(
            ormel2test::sample16Item(ormel2test::toPcm16(sine(480.0, 48000.0, 4800)), 1, 48000), zoneFor(1, 69, 4800));
        // The item is added before the rig opens and tied to element 1 after it; its index is what
        // links the two steps.
        rig.open();
        rig.sampleElement(1, item);
    }
    KZStrata& part() { return *rig.part; }
    const KZStrataActiveEntry& entry(int i) { return rig.part->activeEntry(i); }
    // Takes a position in the active list, not a voice number: the entry at that position names
    // the voice. Callers must have a valid position, so a result of find is checked against -1
    // first wherever the key may be absent.
    KZStrataVoice& voice(int i) { return rig.part->voice(entry(i).voice); }
    int count() { return rig.part->activeVoiceCount(); }
    // The active entry of key, -1 when there is none (the last one found).
    int find(int key)
    {
        // Going on to the end instead of stopping at the first match matters when a key has more
        // than one entry, such as a fading voice and a later one for the same key.
        int found = -1;
        for (int i = 0; i < count(); ++i)
            if (entry(i).key == key)
                found = i;
        return found;
    }
    // Muted means cut off to make room for another note. It is a different state from
    // kVoiceReleased, which a voice gets when its own note ends.
    bool muted(int i) { return voice(i).releaseState == kVoiceMuted; }
    // The low seven bits come first, as in MIDI. The value is low + 128 * high, with its centre at
    // 8192.
    void bend(int low, int high) { rig.midi(0xE0, low, high); }

    PartRig rig;
};

// One table row. play brings the part into the state to test; judge checks it and may send more
// messages or render further on the same part.
struct Scenario {
    const char* name;
    std::function<void(MidiPart&)> play;
    std::function<void(MidiPart&)> judge;
};

TEST(StrataPartMidi, ScenariosJudgedOnTheActiveVoiceList)
{
    // Parameter numbers are per element, with 0 addressing the part itself: 60 of element 0 is the
    // pan, while 60 of element 1 is the unison setting.
    const Scenario scenarios[] = {
        {"polyphony 1 fades the old voice and starts the new one 32 samples later",
            [](MidiPart& p) {
                // The polyphony code is one less than the number of voices, so code 0 means one
                // voice.
                p.rig.set(0, 58, choice(0, 64));
                p.rig.noteOn(60);
                p.rig.render(256);
                p.rig.noteOn(62);
            },
            [](MidiPart& p) {
                ASSERT_EQ(p.count(), 2);
                const int old = p.find(60);
                const int fresh = p.find(62);
                ASSERT_GE(old, 0);
                ASSERT_GE(fresh, 0);
                EXPECT_TRUE(p.muted(old));
                // The old note needs its own voice to fade in, so the new one must have been given
                // another.
                EXPECT_NE(p.entry(old).voice, p.entry(fresh).voice);
                EXPECT_EQ(p.entry(fresh).startDelay, 32);
                EXPECT_EQ(p.voice(fresh).startDelay, 32);
                // Rendering exactly the delay uses it up. The key is looked up afresh afterwards
                // because entries may leave the list during a render.
                p.rig.render(32);
                EXPECT_EQ(p.voice(p.find(62)).startDelay, 0);
            }},
        {"polyphony 1 with 7 voices fading reuses the victim's voice at once",
            [](MidiPart& p) {
                p.rig.set(0, 58, choice(0, 64));
                // Nothing is rendered between the notes, so no fade can finish and the cut voices
                // pile up. Keys 60 to 66 leave seven entries, six of them fading; key 67 then
                // takes over the voice of 66 and the count stays at 7.
                for (int k = 0; k < 8; ++k)
                    p.rig.noteOn(60 + k);
            },
            [](MidiPart& p) {
                EXPECT_EQ(p.count(), 7);
                const int last = p.find(67);
                ASSERT_GE(last, 0);
                // No delay here, since the note does not wait for another voice to fade.
                EXPECT_EQ(p.entry(last).startDelay, 0);
                EXPECT_FALSE(p.muted(last));
            }},
        {"with every voice busy the quietest released voice is stolen",
            [](MidiPart& p) {
                p.rig.set(0, 58, choice(2, 64)); // polyphony 3
                for (int k : {60, 62, 64})
                    p.rig.noteOn(k);
                p.rig.render(512);
                p.rig.noteOff(60);
                p.rig.noteOff(62);
                // Released voices far into their release tails.
                p.voice(p.find(60)).ampEnv.value = 0.02f;
                p.voice(p.find(62)).ampEnv.value = 0.01f;
                p.rig.noteOn(65);
            },
            [](MidiPart& p) {
                // Three voices from before plus the new one: the stolen voice stays listed while
                // it fades, so the list may be longer than the polyphony.
                ASSERT_EQ(p.count(), 4);
                EXPECT_TRUE(p.muted(p.find(62)));
                EXPECT_FALSE(p.muted(p.find(60)));
                EXPECT_FALSE(p.muted(p.find(64)));
                EXPECT_EQ(p.entry(p.find(65)).startDelay, 32);
            }},
        {"among held voices of equal priority the oldest note is stolen",
            [](MidiPart& p) {
                p.rig.set(0, 58, choice(2, 64));
                // Key 64 is struck first without being the lowest key, so age and lowest pitch
                // would pick different victims.
                for (int k : {64, 60, 62, 67})
                    p.rig.noteOn(k);
            },
            [](MidiPart& p) {
                ASSERT_EQ(p.count(), 4);
                EXPECT_TRUE(p.muted(p.find(64)));
                for (int k : {60, 62, 67})
                    EXPECT_FALSE(p.muted(p.find(k))) << k;
            }},
        {"the sustain pedal keeps released voices, marked 255, until pedal up",
            [](MidiPart& p) {
                // One key goes down before the pedal and one after it, so both orders are covered.
                p.rig.noteOn(60);
                p.rig.controller(64, 127);
                p.rig.noteOn(64);
                p.rig.noteOff(60);
                p.rig.noteOff(64);
            },
            [](MidiPart& p) {
                ASSERT_EQ(p.count(), 2);
                EXPECT_EQ(p.part().heldKeyCount(), 0);
                for (int i = 0; i < 2; ++i) {
                    // The held field has three meanings: the key number while the key is down, 255
                    // when only the pedal keeps the note, and 0 once it is let go.
                    EXPECT_EQ(p.entry(i).held, 255);
                    EXPECT_EQ(p.voice(i).releaseState, kVoicePlaying);
                }
                // This key is struck with the pedal down and not let go, so pedal up must leave it
                // alone and release just the entries marked 255.
                p.rig.noteOn(67);
                p.rig.controller(64, 0);
                for (int k : {60, 64}) {
                    EXPECT_EQ(p.entry(p.find(k)).held, 0) << k;
                    EXPECT_EQ(p.voice(p.find(k)).releaseState, kVoiceReleased) << k;
                }
                EXPECT_EQ(p.entry(p.find(67)).held, 67);
            }},
        {"mono last falls back to the previous held key by retriggering the voice",
            [](MidiPart& p) {
                // Code 4 of parameter 57 selects mono last; code 1, used further down, selects
                // mono low.
                p.rig.set(1, 57, choice(4, 5));
                p.rig.noteOn(60);
                p.rig.noteOn(64);
                p.rig.noteOff(64);
            },
            [](MidiPart& p) {
                ASSERT_EQ(p.part().heldKeyCount(), 1);
                const int i = p.find(60);
                ASSERT_GE(i, 0);
                EXPECT_EQ(p.entry(i).held, 60);
                EXPECT_EQ(p.voice(i).releaseState, kVoicePlaying);
                // No entry for 64 remains, not even a fading one: the voice was taken over for key
                // 60 rather than replaced.
                EXPECT_EQ(p.find(64), -1);
            }},
        {"mono last with release retrigger 0 starts a new voice for the held key",
            [](MidiPart& p) {
                p.rig.set(1, 57, choice(4, 5));
                p.rig.set(1, 84, choice(0, 5));
                p.rig.noteOn(60);
                p.rig.noteOn(64);
                p.rig.noteOff(64);
            },
            [](MidiPart& p) {
                const int i = p.find(60);
                ASSERT_GE(i, 0);
                EXPECT_EQ(p.entry(i).held, 60);
                EXPECT_FALSE(p.muted(i));
                // Unlike the case before, the voice of 64 is still listed and fading, which shows
                // that key 60 got a voice of its own.
                const int old = p.find(64);
                ASSERT_GE(old, 0);
                EXPECT_TRUE(p.muted(old));
            }},
        // Until the arpeggiator plays, "Arp On" changes nothing of how the
        // part handles the notes it passes on.
        {"with Arp On the sustain pedal still holds released voices",
            [](MidiPart& p) {
                p.rig.set(0, 17, 1.0f);
                p.rig.noteOn(60);
                p.rig.controller(64, 127);
                p.rig.noteOff(60);
            },
            [](MidiPart& p) {
                // Without this the case could pass with the arpeggiator off and would only repeat
                // the plain pedal case.
                ASSERT_TRUE(p.part().arpeggiator().on());
                ASSERT_EQ(p.count(), 1);
                EXPECT_EQ(p.entry(0).held, 255);
                EXPECT_EQ(p.voice(0).releaseState, kVoicePlaying);
            }},
        {"with Arp On mono last still falls back to the held key",
            [](MidiPart& p) {
                p.rig.set(0, 17, 1.0f);
                p.rig.set(1, 57, choice(4, 5));
                p.rig.noteOn(60);
                p.rig.noteOn(64);
                p.rig.noteOff(64);
            },
            [](MidiPart& p) {
                const int i = p.find(60);
                ASSERT_GE(i, 0);
                EXPECT_EQ(p.entry(i).held, 60);
                EXPECT_EQ(p.voice(i).releaseState, kVoicePlaying);
            }},
        {"mono low starts nothing for a key above the lowest held one",
            [](MidiPart& p) {
                p.rig.set(1, 57, choice(1, 5));
                p.rig.noteOn(60);
                p.rig.noteOn(64);
            },
            [](MidiPart& p) {
                EXPECT_EQ(p.find(64), -1);
                ASSERT_GE(p.find(60), 0);
                EXPECT_EQ(p.entry(p.find(60)).held, 60);
            }},
        {"two note-ons of one key hold it once and one note-off lets it go",
            [](MidiPart& p) {
                p.rig.noteOn(60);
                p.rig.noteOn(60);
            },
            [](MidiPart& p) {
                // Held keys are counted by key, not by note-on, so the second strike adds nothing
                // and a single note-off brings the count to 0.
                EXPECT_EQ(p.part().heldKeyCount(), 1);
                p.rig.noteOff(60);
                EXPECT_EQ(p.part().heldKeyCount(), 0);
                for (int i = 0; i < p.count(); ++i)
                    EXPECT_EQ(p.entry(i).held, 0);
            }},
        {"all-notes-off releases every voice, key 127 among them",
            [](MidiPart& p) {
                // Includes both ends of the key range, 0 and 127, to catch a loop that stops one
                // key short.
                for (int k : {0, 60, 64, 127})
                    p.rig.noteOn(k);
                p.rig.controller(123, 0);
            },
            [](MidiPart& p) {
                ASSERT_EQ(p.count(), 4);
                EXPECT_EQ(p.part().heldKeyCount(), 0);
                for (int i = 0; i < 4; ++i) {
                    EXPECT_EQ(p.entry(i).held, 0);
                    // For key 0 a held value of 0 equals its own key number, so the release state
                    // is what tells that its note has ended.
                    EXPECT_NE(p.voice(i).releaseState, kVoicePlaying);
                }
            }},
        {"all-sound-off empties the list at once",
            [](MidiPart& p) {
                for (int k : {60, 64})
                    p.rig.noteOn(k);
                // Controller 120 drops the entries without any render, whereas 123 above leaves
                // all four listed to play out their release.
                p.rig.controller(120, 0);
            },
            [](MidiPart& p) { EXPECT_EQ(p.count(), 0); }},
        {"learning controller 7 moves the pan off controller 10",
            [](MidiPart& p) {
                p.rig.set(0, 60, 0.5f);
                // armLearn is given no parameter number, so the order counts: set the pan, arm,
                // then move the controller that is to drive it.
                p.part().armLearn();
                p.rig.controller(7, 100);
            },
            [](MidiPart& p) {
                EXPECT_FALSE(p.part().learnArmed());
                EXPECT_EQ(p.part().controllerTarget(7), 60);
                EXPECT_EQ(p.part().controllerTarget(10), KZStrata::kNoTarget);
                // The message that is learned also sets the value: 100 / 127 is about 0.787, no
                // longer the 0.5 set before.
                EXPECT_NEAR(p.part().getParameter(0, 60), 100.0f / 127.0f, 1e-6f);
            }},
        {"learning controller 6 is refused and learn stays armed",
            [](MidiPart& p) {
                p.rig.set(0, 60, 0.5f);
                p.part().armLearn();
                p.rig.controller(6, 100);
            },
            [](MidiPart& p) {
                // A refused controller does not use up the learn request, and the pan keeps its
                // assignment to controller 10.
                EXPECT_TRUE(p.part().learnArmed());
                EXPECT_EQ(p.part().controllerTarget(6), KZStrata::kNoTarget);
                EXPECT_EQ(p.part().controllerTarget(10), 60);
            }},
        {"bend range code 13 at half bend gives 6 semitones",
            [](MidiPart& p) {
                p.rig.set(0, 73, choice(13, 16));
                // 96 * 128 = 12288, which is 4096 above the centre of 8192 and so half of the way
                // up. Code 13 thus stands for a range of 12 semitones.
                p.bend(0, 96);
            },
            [](MidiPart& p) { EXPECT_EQ(p.part().sources().bendSemitones, 6.0f); }},
        {"bend range code 15 at half bend gives 12 semitones",
            [](MidiPart& p) {
                p.rig.set(0, 73, choice(15, 16));
                // The same half bend giving 12 means a range of 24 semitones for code 15, so the
                // codes do not simply count semitones.
                p.bend(0, 96);
            },
            [](MidiPart& p) { EXPECT_EQ(p.part().sources().bendSemitones, 12.0f); }},
        {"unison 3 gives 4 voices at the unison level",
            [](MidiPart& p) {
                // Unison needs a mono mode: the poly case below has the same unison setting and
                // gets a single voice.
                p.rig.set(1, 57, choice(4, 5));
                p.rig.set(1, 60, choice(3, 8));
                p.rig.set(1, 62, 0.0f); // no unison pan, so the pan law leaves the level
                p.rig.noteOn(60);
            },
            [](MidiPart& p) {
                ASSERT_EQ(p.count(), 4);
                std::vector<int> indices;
                for (int i = 0; i < 4; ++i) {
                    indices.push_back(p.voice(i).unisonIndex);
                    EXPECT_NEAR(p.voice(i).levelFactor, 0.7072f, 1e-4f);
                }
                // Sorted because the order of the voices in the list does not matter, only that
                // each index from 1 to 4 occurs once. Index 0 marks a voice outside unison.
                std::sort(indices.begin(), indices.end());
                EXPECT_EQ(indices, (std::vector<int>{1, 2, 3, 4}));
            }},
        {"a poly note plays one voice of index 0 at level 1",
            [](MidiPart& p) {
                p.rig.set(1, 60, choice(3, 8));
                p.rig.noteOn(60);
            },
            [](MidiPart& p) {
                ASSERT_EQ(p.count(), 1);
                EXPECT_EQ(p.voice(0).unisonIndex, 0);
                EXPECT_NEAR(p.voice(0).levelFactor, 1.0f, 1e-6f);
            }},
    };
    // ASSERT macros return only from the judge function they stand in, so a failed scenario does
    // not keep the later ones from running. The trace adds the scenario's name to its failures.
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        MidiPart p;
        s.play(p);
        s.judge(p);
    }
}

TEST(StrataPartMidi, KeysAndVelocitiesAbove127AreRefused)
{
    MidiPart p;
    // Read before the first message, since the check below is on the difference of five and not on
    // an absolute count.
    const std::uint32_t events = p.part().eventCounter();
    p.rig.midi(0x90, 128, 100);
    p.rig.midi(0x90, 200, 100);
    p.rig.midi(0x90, 60, 128);
    p.rig.midi(0x90, 60, 255);
    // If this were accepted, 200 would count as pedal down, which sustainDown would show.
    p.rig.midi(0xB0, 64, 200);
    EXPECT_EQ(p.count(), 0);
    EXPECT_EQ(p.part().heldKeyCount(), 0);
    EXPECT_FALSE(p.part().sustainDown());
    // Refused messages still count as events.
    EXPECT_EQ(p.part().eventCounter(), events + 5);
    // 127 is the last valid value for both bytes, so this pins the limit from the accepted side.
    p.rig.noteOn(127, 127);
    EXPECT_EQ(p.count(), 1);
}

TEST(StrataPartMidi, ControllersReachTheirTargetsAndSources)
{
    MidiPart p;
    KZStrata& part = p.part();
    p.rig.controller(1, 127);
    EXPECT_NEAR(part.sources().modWheel, 1.0f, 1e-6f);
    p.rig.controller(2, 0);
    // The controller sources start at controller 2, which is index 0 of the array; the mod wheel
    // has a field of its own.
    EXPECT_NEAR(part.sources().controller[0], 0.0f, 1e-6f);
    // Controller 10 drives the pan through the plain map.
    p.rig.controller(10, 0);
    EXPECT_NEAR(part.getParameter(0, 60), 0.0f, 1e-6f);
    // Mono on and poly on.
    p.rig.controller(126, 1);
    EXPECT_EQ(part.getParameter(0, 57), 1.0f);
    p.rig.controller(126, 0);
    EXPECT_EQ(part.getParameter(0, 57), 0.0f);
    // Controllers 128 and above come only from the arpeggiator.
    const MidiMessage fromArp{MidiMessage::Controller, 128, 126, 0};
    // Sent directly with the second argument true, which marks the message as coming from the
    // arpeggiator. Here 126 reads as full scale; 126 / 127 would be 0.992 and miss the tolerance.
    part.midiInput(&fromArp, true);
    EXPECT_NEAR(part.sources().arpController[0], 1.0f, 1e-6f);
    // Reset all controllers.
    p.bend(0, 127);
    // Bend, pedal and the mod wheel from the start of the test are all away from rest by now, so
    // the reset has something to clear in each.
    p.rig.controller(64, 127);
    p.rig.controller(121, 0);
    EXPECT_EQ(part.sources().pitchBend, 0.0f);
    EXPECT_EQ(part.sources().modWheel, 0.0f);
    EXPECT_FALSE(part.sustainDown());
}

TEST(StrataPartMidi, PitchClassTuningMovesSoundingNotesOfThatClass)
{
    MidiPart p;
    p.rig.noteOn(60);
    p.rig.noteOn(62);
    // Pitches are natural logarithms of frequency ratios: an octave is ln 2 and a cent ln 2 /
    // 1200.
    const float c = p.voice(p.find(60)).basePitch;
    const float d = p.voice(p.find(62)).basePitch;
    // Class 0 is C, the keys divisible by 12. Key 60 belongs to it and 62 does not. 50 cents come
    // to about 0.0289.
    p.part().setPitchClassTuning(0, 50.0f);
    EXPECT_NEAR(p.voice(p.find(60)).basePitch - c, 50.0f * kLn2 / 1200.0f, 1e-6f);
    EXPECT_EQ(p.voice(p.find(62)).basePitch, d);
    // A new C follows the tuning in its key source.
    p.rig.noteOn(72);
    p.rig.noteOn(74);
    // Two semitones are 200 cents; with C raised by 50 the step from 72 to 74 shrinks to 150.
    const float step = p.voice(p.find(74)).key - p.voice(p.find(72)).key;
    EXPECT_NEAR(step, 150.0f * kLn2 / 1200.0f, 1e-5f);
}

} // namespace
