// The VST3 records, vtables and ids against the published Linux x86-64 facts.

#include "platform/vst3/Interfaces.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

using namespace vst3;

// Checked while compiling, so a wrong layout stops the build and no test has to run. The second
// assert has no semicolon of its own; the line that uses the macro supplies it.
#define RECORD(T, size, align)                                                                                         \
    static_assert(sizeof(T) == (size), #T " size");                                                                    \
    static_assert(alignof(T) == (align), #T " alignment")
// Sizes alone would miss two swapped fields of equal width, so the offsets are pinned one by one.
// The message names the record and the field.
#define FIELD(T, field, offset) static_assert(offsetof(T, field) == (offset), #T "::" #field " offset")
// An event member's field at its absolute offset in Event.
#define EVENT_FIELD(member, field, offset)                                                                             \
    static_assert(offsetof(Event, member) + offsetof(decltype(Event::member), field) == (offset),                      \
        "Event::" #member "." #field " offset")

// An alignment of 1 lets an id sit at any offset inside another record, with no padding before it.
RECORD(TUID, 16, 1);
// 128 characters of two bytes each. The 256 comes back in the records below wherever one of these
// strings is embedded.
RECORD(String128, 256, 2);
RECORD(TBool, 1, 1);

// The texts take 64, 256 and 128 bytes, which puts the flags at 448 and the end at 452.
RECORD(PFactoryInfo, 452, 4);
FIELD(PFactoryInfo, vendor, 0);
FIELD(PFactoryInfo, url, 64);
FIELD(PFactoryInfo, email, 320);
FIELD(PFactoryInfo, flags, 448);

RECORD(PClassInfo, 116, 4);
FIELD(PClassInfo, cid, 0);
FIELD(PClassInfo, cardinality, 16);
FIELD(PClassInfo, category, 20);
FIELD(PClassInfo, name, 52);

// Up to offset 116 this is laid out exactly like PClassInfo, whose size is 116; the new fields
// follow from there.
RECORD(PClassInfo2, 440, 4);
FIELD(PClassInfo2, cid, 0);
FIELD(PClassInfo2, cardinality, 16);
FIELD(PClassInfo2, category, 20);
FIELD(PClassInfo2, name, 52);
FIELD(PClassInfo2, classFlags, 116);
FIELD(PClassInfo2, subCategories, 120);
FIELD(PClassInfo2, vendor, 248);
FIELD(PClassInfo2, version, 312);
FIELD(PClassInfo2, sdkVersion, 376);

// The name has two-byte characters here and takes 128 bytes, so the fields after it move from 116
// to 180. subCategories still takes 128 bytes, as in PClassInfo2, while vendor, version and
// sdkVersion double to 128 each.
RECORD(PClassInfoW, 696, 4);
FIELD(PClassInfoW, cid, 0);
FIELD(PClassInfoW, cardinality, 16);
FIELD(PClassInfoW, category, 20);
FIELD(PClassInfoW, name, 52);
FIELD(PClassInfoW, classFlags, 180);
FIELD(PClassInfoW, subCategories, 184);
FIELD(PClassInfoW, vendor, 312);
FIELD(PClassInfoW, version, 440);
FIELD(PClassInfoW, sdkVersion, 568);

// Three four-byte fields end at 12. The double needs a multiple of 8, so four bytes of padding
// come before offset 16.
RECORD(ProcessSetup, 24, 8);
FIELD(ProcessSetup, processMode, 0);
FIELD(ProcessSetup, symbolicSampleSize, 4);
FIELD(ProcessSetup, maxSamplesPerBlock, 8);
FIELD(ProcessSetup, sampleRate, 16);

RECORD(AudioBusBuffers, 24, 8);
FIELD(AudioBusBuffers, numChannels, 0);
FIELD(AudioBusBuffers, silenceFlags, 8);
// The 32-bit and the 64-bit channel pointers share offset 16. Which of the two is meant follows
// from the sample size in the setup, not from this record.
FIELD(AudioBusBuffers, channelBuffers32, 16);
FIELD(AudioBusBuffers, channelBuffers64, 16);

// Five four-byte fields end at 20 and are padded to 24; the seven pointers after them take 56
// bytes and reach 80.
RECORD(ProcessData, 80, 8);
FIELD(ProcessData, processMode, 0);
FIELD(ProcessData, symbolicSampleSize, 4);
FIELD(ProcessData, numSamples, 8);
FIELD(ProcessData, numInputs, 12);
FIELD(ProcessData, numOutputs, 16);
FIELD(ProcessData, inputs, 24);
FIELD(ProcessData, outputs, 32);
FIELD(ProcessData, inputParameterChanges, 40);
FIELD(ProcessData, outputParameterChanges, 48);
FIELD(ProcessData, inputEvents, 56);
FIELD(ProcessData, outputEvents, 64);
FIELD(ProcessData, processContext, 72);

RECORD(FrameRate, 8, 4);
FIELD(FrameRate, framesPerSecond, 0);
FIELD(FrameRate, flags, 4);

RECORD(Chord, 4, 2);
FIELD(Chord, keyNote, 0);
FIELD(Chord, rootNote, 1);
FIELD(Chord, chordMask, 2);

// The state is four bytes padded to 8, then come eight-byte fields up to 80. From there four-byte
// fields and the small records follow without gaps, and the last field ends at 108, padded to 112
// for the alignment of 8.
RECORD(ProcessContext, 112, 8);
FIELD(ProcessContext, state, 0);
FIELD(ProcessContext, sampleRate, 8);
FIELD(ProcessContext, projectTimeSamples, 16);
FIELD(ProcessContext, systemTime, 24);
FIELD(ProcessContext, continousTimeSamples, 32);
FIELD(ProcessContext, projectTimeMusic, 40);
FIELD(ProcessContext, barPositionMusic, 48);
FIELD(ProcessContext, cycleStartMusic, 56);
FIELD(ProcessContext, cycleEndMusic, 64);
FIELD(ProcessContext, tempo, 72);
FIELD(ProcessContext, timeSigNumerator, 80);
FIELD(ProcessContext, timeSigDenominator, 84);
FIELD(ProcessContext, chord, 88);
FIELD(ProcessContext, smpteOffsetSubframes, 92);
FIELD(ProcessContext, frameRate, 96);
FIELD(ProcessContext, samplesToNextClock, 104);

// The header ends at 20 and is padded to 24, where the variants begin and share their storage. The
// largest variant takes 24 bytes, which gives 48 in all.
RECORD(Event, 48, 8);
FIELD(Event, busIndex, 0);
FIELD(Event, sampleOffset, 4);
FIELD(Event, ppqPosition, 8);
FIELD(Event, flags, 16);
FIELD(Event, type, 18);
FIELD(Event, noteOn, 24);

RECORD(NoteOnEvent, 20, 4);
EVENT_FIELD(noteOn, channel, 24);
EVENT_FIELD(noteOn, pitch, 26);
EVENT_FIELD(noteOn, tuning, 28);
EVENT_FIELD(noteOn, velocity, 32);
EVENT_FIELD(noteOn, length, 36);
EVENT_FIELD(noteOn, noteId, 40);

// Not a shortened NoteOnEvent: the tuning comes last here, so the velocity is at 28 and the note
// id at 32, where a note-on has its tuning and velocity. Reading through the wrong member gives
// plausible but wrong numbers.
RECORD(NoteOffEvent, 16, 4);
EVENT_FIELD(noteOff, channel, 24);
EVENT_FIELD(noteOff, pitch, 26);
EVENT_FIELD(noteOff, velocity, 28);
EVENT_FIELD(noteOff, noteId, 32);
EVENT_FIELD(noteOff, tuning, 36);

// Two four-byte fields precede the pointer, so it lands on a multiple of 8 without padding.
RECORD(DataEvent, 16, 8);
EVENT_FIELD(data, size, 24);
EVENT_FIELD(data, type, 28);
EVENT_FIELD(data, bytes, 32);

RECORD(PolyPressureEvent, 12, 4);
EVENT_FIELD(polyPressure, channel, 24);
EVENT_FIELD(polyPressure, pitch, 26);
EVENT_FIELD(polyPressure, pressure, 28);
EVENT_FIELD(polyPressure, noteId, 32);

// The value takes eight bytes and brings the alignment to 8, while the pressure of the record
// above takes four.
RECORD(NoteExpressionValueEvent, 16, 8);
EVENT_FIELD(noteExpressionValue, typeId, 24);
EVENT_FIELD(noteExpressionValue, noteId, 28);
EVENT_FIELD(noteExpressionValue, value, 32);

// The largest variant, the one that sets the size of Event. Four bytes of padding after textLen
// bring the text pointer to 40.
RECORD(NoteExpressionTextEvent, 24, 8);
EVENT_FIELD(noteExpressionText, typeId, 24);
EVENT_FIELD(noteExpressionText, noteId, 28);
EVENT_FIELD(noteExpressionText, textLen, 32);
EVENT_FIELD(noteExpressionText, text, 40);

// Offsets here and for ScaleEvent count from the start of the variant itself; add 24 to get the
// place within Event.
RECORD(ChordEvent, 16, 8);
FIELD(ChordEvent, root, 0);
FIELD(ChordEvent, bassNote, 2);
FIELD(ChordEvent, mask, 4);
FIELD(ChordEvent, textLen, 6);
FIELD(ChordEvent, text, 8);

// There is no bass note as in ChordEvent, so mask and textLen move up by two bytes, and two bytes
// of padding keep the pointer at 8.
RECORD(ScaleEvent, 16, 8);
FIELD(ScaleEvent, root, 0);
FIELD(ScaleEvent, mask, 2);
FIELD(ScaleEvent, textLen, 4);
FIELD(ScaleEvent, text, 8);

// Four single bytes with alignment 1, so there is no padding anywhere.
RECORD(LegacyMIDICCOutEvent, 4, 1);
EVENT_FIELD(midiCCOut, controlNumber, 24);
EVENT_FIELD(midiCCOut, channel, 25);
EVENT_FIELD(midiCCOut, value, 26);
EVENT_FIELD(midiCCOut, value2, 27);

// The embedded name takes 256 bytes from offset 12, which puts busType at 268.
RECORD(BusInfo, 276, 4);
FIELD(BusInfo, mediaType, 0);
FIELD(BusInfo, direction, 4);
FIELD(BusInfo, channelCount, 8);
FIELD(BusInfo, name, 12);
FIELD(BusInfo, busType, 268);
FIELD(BusInfo, flags, 272);

RECORD(RoutingInfo, 12, 4);
FIELD(RoutingInfo, mediaType, 0);
FIELD(RoutingInfo, busIndex, 4);
FIELD(RoutingInfo, channel, 8);

// Three strings of 256 bytes after the id reach 772. With stepCount the offset is 776, a multiple
// of 8, so the double follows without padding.
RECORD(ParameterInfo, 792, 8);
FIELD(ParameterInfo, id, 0);
FIELD(ParameterInfo, title, 4);
FIELD(ParameterInfo, shortTitle, 260);
FIELD(ParameterInfo, units, 516);
FIELD(ParameterInfo, stepCount, 772);
FIELD(ParameterInfo, defaultNormalizedValue, 776);
FIELD(ParameterInfo, unitId, 784);
FIELD(ParameterInfo, flags, 788);

// Unlike in ProgramListInfo, a parent id comes between id and name, so the name starts at 8 and
// not at 4.
RECORD(UnitInfo, 268, 4);
FIELD(UnitInfo, id, 0);
FIELD(UnitInfo, parentUnitId, 4);
FIELD(UnitInfo, name, 8);
FIELD(UnitInfo, programListId, 264);

RECORD(ProgramListInfo, 264, 4);
FIELD(ProgramListInfo, id, 0);
FIELD(ProgramListInfo, name, 4);
FIELD(ProgramListInfo, programCount, 260);

RECORD(ViewRect, 16, 4);
FIELD(ViewRect, left, 0);
FIELD(ViewRect, top, 4);
FIELD(ViewRect, right, 8);
FIELD(ViewRect, bottom, 12);

// Interfaces are one vtable pointer and nothing else.
static_assert(sizeof(FUnknown) == 8 && sizeof(IComponent) == 8 && sizeof(Linux::IRunLoop) == 8);

// The Linux (non-COM) result codes.
static_assert(kNoInterface == -1 && kResultOk == 0 && kResultTrue == 0 && kResultFalse == 1);
// Success is 0 and the other codes are not, kResultFalse included. A tresult used directly as a
// condition would therefore read the wrong way round; it has to be compared with a named code.
static_assert(
    kInvalidArgument == 2 && kNotImplemented == 3 && kInternalError == 4 && kNotInitialized == 5 && kOutOfMemory == 6);

// The vtable slot of a virtual member function: in the Itanium ABI its member
// pointer holds 1 + the slot's byte offset in the vtable.
template <class F> std::ptrdiff_t slotOf(F member)
{
    // In this ABI a member pointer is two words: the function or slot value, and the adjustment to
    // this. The copy below relies on that size.
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    // The language has no cast from a member pointer to an integer, so the bytes are copied.
    std::memcpy(words, &member, sizeof words);
    // Slot 5 is stored as 1 + 5 * 8 = 41, and (41 - 1) / 8 gives 5 again. An even first word means
    // a non-virtual function, and a non-zero second word a method of a base at another offset.
    // Both give -1, which matches no expected slot.
    return words[1] == 0 && (words[0] & 1) ? (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)) : -1;
}

// One row of the table: the name for the failure message, the slot the compiler chose, and the
// slot the binary interface requires.
struct Slot {
    const char* method;
    std::ptrdiff_t actual;
    std::ptrdiff_t expected;
};

// The label is built from the macro's arguments, so it cannot drift from the method that is
// measured. A method name must not be overloaded, as slotOf could not tell which one is meant.
#define SLOT(I, method, expected)                                                                                      \
    Slot                                                                                                               \
    {                                                                                                                  \
#I "::" #method, slotOf(&I::method), expected                                                                  \
    }

using Linux::IEventHandler;
using Linux::IRunLoop;
using Linux::ITimerHandler;

TEST(Vst3Layout, EveryMethodSitsInItsPublishedSlot)
{
    // Numbers include inherited methods. FUnknown takes 0 to 2, so an interface directly on it
    // starts at 3; IPluginBase adds 3 and 4, so IComponent and IEditController go on at 5.
    // IEditController2 starts at 3 again because it does not extend IEditController. Callers built
    // elsewhere find methods by slot alone, so a reordered declaration would make them call the
    // wrong one.
    const Slot slots[] = {
        SLOT(FUnknown, queryInterface, 0),
        SLOT(FUnknown, addRef, 1),
        SLOT(FUnknown, release, 2),
        SLOT(IPluginBase, initialize, 3),
        SLOT(IPluginBase, terminate, 4),
        SLOT(IPluginFactory, getFactoryInfo, 3),
        SLOT(IPluginFactory, countClasses, 4),
        SLOT(IPluginFactory, getClassInfo, 5),
        SLOT(IPluginFactory, createInstance, 6),
        SLOT(IPluginFactory2, getClassInfo2, 7),
        SLOT(IPluginFactory3, getClassInfoUnicode, 8),
        SLOT(IPluginFactory3, setHostContext, 9),
        SLOT(IComponent, getControllerClassId, 5),
        SLOT(IComponent, setIoMode, 6),
        SLOT(IComponent, getBusCount, 7),
        SLOT(IComponent, getBusInfo, 8),
        SLOT(IComponent, getRoutingInfo, 9),
        SLOT(IComponent, activateBus, 10),
        SLOT(IComponent, setActive, 11),
        SLOT(IComponent, setState, 12),
        SLOT(IComponent, getState, 13),
        SLOT(IAudioProcessor, setBusArrangements, 3),
        SLOT(IAudioProcessor, getBusArrangement, 4),
        SLOT(IAudioProcessor, canProcessSampleSize, 5),
        SLOT(IAudioProcessor, getLatencySamples, 6),
        SLOT(IAudioProcessor, setupProcessing, 7),
        SLOT(IAudioProcessor, setProcessing, 8),
        SLOT(IAudioProcessor, process, 9),
        SLOT(IAudioProcessor, getTailSamples, 10),
        SLOT(IProcessContextRequirements, getProcessContextRequirements, 3),
        SLOT(IConnectionPoint, connect, 3),
        SLOT(IConnectionPoint, disconnect, 4),
        SLOT(IConnectionPoint, notify, 5),
        SLOT(IMessage, getMessageID, 3),
        SLOT(IMessage, setMessageID, 4),
        SLOT(IMessage, getAttributes, 5),
        SLOT(IAttributeList, setInt, 3),
        SLOT(IAttributeList, getInt, 4),
        SLOT(IAttributeList, setFloat, 5),
        SLOT(IAttributeList, getFloat, 6),
        SLOT(IAttributeList, setString, 7),
        SLOT(IAttributeList, getString, 8),
        SLOT(IAttributeList, setBinary, 9),
        SLOT(IAttributeList, getBinary, 10),
        SLOT(IEditController, setComponentState, 5),
        SLOT(IEditController, setState, 6),
        SLOT(IEditController, getState, 7),
        SLOT(IEditController, getParameterCount, 8),
        SLOT(IEditController, getParameterInfo, 9),
        SLOT(IEditController, getParamStringByValue, 10),
        SLOT(IEditController, getParamValueByString, 11),
        SLOT(IEditController, normalizedParamToPlain, 12),
        SLOT(IEditController, plainParamToNormalized, 13),
        SLOT(IEditController, getParamNormalized, 14),
        SLOT(IEditController, setParamNormalized, 15),
        SLOT(IEditController, setComponentHandler, 16),
        SLOT(IEditController, createView, 17),
        SLOT(IEditController2, setKnobMode, 3),
        SLOT(IEditController2, openHelp, 4),
        SLOT(IEditController2, openAboutBox, 5),
        SLOT(IComponentHandler, beginEdit, 3),
        SLOT(IComponentHandler, performEdit, 4),
        SLOT(IComponentHandler, endEdit, 5),
        SLOT(IComponentHandler, restartComponent, 6),
        SLOT(IUnitInfo, getUnitCount, 3),
        SLOT(IUnitInfo, getUnitInfo, 4),
        SLOT(IUnitInfo, getProgramListCount, 5),
        SLOT(IUnitInfo, getProgramListInfo, 6),
        SLOT(IUnitInfo, getProgramName, 7),
        SLOT(IUnitInfo, getProgramInfo, 8),
        SLOT(IUnitInfo, hasProgramPitchNames, 9),
        SLOT(IUnitInfo, getProgramPitchName, 10),
        SLOT(IUnitInfo, getSelectedUnit, 11),
        SLOT(IUnitInfo, selectUnit, 12),
        SLOT(IUnitInfo, getUnitByBus, 13),
        SLOT(IUnitInfo, setUnitProgramData, 14),
        SLOT(IUnitHandler, notifyUnitSelection, 3),
        SLOT(IUnitHandler, notifyProgramListChange, 4),
        SLOT(IMidiMapping, getMidiControllerAssignment, 3),
        SLOT(IBStream, read, 3),
        SLOT(IBStream, write, 4),
        SLOT(IBStream, seek, 5),
        SLOT(IBStream, tell, 6),
        SLOT(IParameterChanges, getParameterCount, 3),
        SLOT(IParameterChanges, getParameterData, 4),
        SLOT(IParameterChanges, addParameterData, 5),
        SLOT(IParamValueQueue, getParameterId, 3),
        SLOT(IParamValueQueue, getPointCount, 4),
        SLOT(IParamValueQueue, getPoint, 5),
        SLOT(IParamValueQueue, addPoint, 6),
        SLOT(IEventList, getEventCount, 3),
        SLOT(IEventList, getEvent, 4),
        SLOT(IEventList, addEvent, 5),
        SLOT(IPlugView, isPlatformTypeSupported, 3),
        SLOT(IPlugView, attached, 4),
        SLOT(IPlugView, removed, 5),
        SLOT(IPlugView, onWheel, 6),
        SLOT(IPlugView, onKeyDown, 7),
        SLOT(IPlugView, onKeyUp, 8),
        SLOT(IPlugView, getSize, 9),
        SLOT(IPlugView, onSize, 10),
        SLOT(IPlugView, onFocus, 11),
        SLOT(IPlugView, setFrame, 12),
        SLOT(IPlugView, canResize, 13),
        SLOT(IPlugView, checkSizeConstraint, 14),
        SLOT(IPlugFrame, resizeView, 3),
        SLOT(IHostApplication, getName, 3),
        SLOT(IHostApplication, createInstance, 4),
        SLOT(IRunLoop, registerEventHandler, 3),
        SLOT(IRunLoop, unregisterEventHandler, 4),
        SLOT(IRunLoop, registerTimer, 5),
        SLOT(IRunLoop, unregisterTimer, 6),
        SLOT(ITimerHandler, onTimer, 3),
        SLOT(IEventHandler, onFDIsSet, 3),
    };
    // EXPECT and not ASSERT, so one run names each misplaced method. A single shift usually moves
    // its neighbours too.
    for (const Slot& slot : slots)
        EXPECT_EQ(slot.actual, slot.expected) << slot.method;
}

std::string hexBytes(const int8* bytes)
{
    // 32 hexadecimal digits for 16 bytes, and the terminator.
    char text[33];
    uidToText(bytes, text);
    return text;
}

TEST(Vst3Layout, IdsLieInMemoryWordByWordMostSignificantByteFirst)
{
    // The first word, E831FF31, lies in memory as E8 31 FF 31. x86-64 would store a plain integer
    // the other way round, so the ids have to be written byte by byte.
    const unsigned char component[16] = {
        0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    EXPECT_EQ(std::memcmp(IComponent::iid.bytes, component, 16), 0);
    // An id that is mostly zero: its third word C0000000 must have the C0 at byte 8, and its
    // fourth, 00000046, the 46 at byte 15.
    const unsigned char unknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(std::memcmp(FUnknown::iid.bytes, unknown, 16), 0);
    // The Linux text form is the four words as written.
    EXPECT_EQ(hexBytes(IComponent::iid), "E831FF31F2D54301928EBBEE25697802");
    // Two more ids as text, to catch a mistyped digit in their declarations. A wrong id would not
    // fail to build; queries for the interface would just go unanswered.
    EXPECT_EQ(hexBytes(Linux::IRunLoop::iid), "18C3536697764F1A9C5B83857A871389");
    EXPECT_EQ(hexBytes(IPluginFactory3::iid), "4555A2ABC1234E579B12291036878931");
}

TEST(Vst3Layout, IdTextReadsBackAndRefusesAnythingElse)
{
    int8 uid[16] = {};
    // Small and capital digits are mixed on purpose, since both must be read.
    ASSERT_TRUE(uidFromText("e831ff31F2D54301928EBBEE25697802", uid));
    EXPECT_TRUE(uidEquals(uid, IComponent::iid));
    // In turn: one digit short, one digit too many, the right length with a last character that is
    // no digit, empty, and null.
    const char* bad[] = {"E831FF31F2D54301928EBBEE2569780", "E831FF31F2D54301928EBBEE256978021",
        "E831FF31F2D54301928EBBEE2569780G", "", nullptr};
    for (const char* text : bad) {
        // The output must stay as it was even for the text whose first 31 digits are good. Byte 0
        // would turn from 1 to E8 if the reader wrote as it went along.
        int8 untouched[16] = {1};
        // Streaming a null character pointer is undefined, so the message replaces it with a word.
        EXPECT_FALSE(uidFromText(text, untouched)) << (text ? text : "null");
        EXPECT_EQ(untouched[0], 1);
    }
}

} // namespace
