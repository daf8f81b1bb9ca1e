/*
 * Checks how the part reads patch records, both well-formed ones and ones damaged on purpose.
 * Records come from PatchRecord or from the demo bank, go through load() into the part, and are
 * judged by the return value, the warnings captured and the state left behind. Most tests start
 * from PatchPart, whose patch "Before" has two elements: a refused record must leave that name in
 * place, while an accepted one replaces it.
 */
#include "PartRig.h"

#include "engine/content/KZStrataBank.h"
#include "support/DebugCapture.h"
#include "support/HostileContent.h"
#include "tools/common/AudioMeasures.h"
#include "tools/common/DemoContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace parttest;
using ormel2test::ElementRecord;
using ormel2test::PatchRecord;

// Accepted by the loader as an alternative to the magic that PatchRecord writes by default.
constexpr std::uint32_t kSwappedMagic = 0x53745353;

// Offsets in a record that the hostile cases overwrite.
constexpr std::size_t kElementCountAt = 20;
// One case writes 0x01010101 over the four bytes that start here, which makes the record claim
// more effect records than it holds.
constexpr std::size_t kSlotFlagsAt = 24;

// Loads bytes from a heap block of exactly their size, so that any read
// past the record is an error under the address sanitizer.
bool load(KZStrata& part, const Bytes& bytes)
{
    // new[] of 0 bytes still gives a block to point at.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
    // An empty container may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    // The copy is freed on return, so a part that kept a pointer into the record would be caught
    // reading freed memory under the sanitizer.
    return part.loadPatch(copy.get(), bytes.size());
}

// Field 0 is the patch name. The 32-byte buffer leaves room for 31 characters and the terminator.
std::string patchName(const KZStrata& part)
{
    char name[32];
    part.getPatchText(0, name, sizeof name);
    return name;
}

void putI32(Bytes& bytes, std::size_t at, std::int32_t v)
{
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and reads back as -1 through a
    // signed field.
    ormel2test::putU32(bytes, at, static_cast<std::uint32_t>(v));
}

// Reads a little-endian word from its highest byte down: 58 02 00 00 in hex gives 0x258, which is
// 600. The at() call throws when the word runs past the end.
std::uint32_t readU32(const Bytes& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    // Going through an unsigned byte stops a signed element type from spreading its sign over the
    // upper bits.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

// The record of demo patch n, read from its bank as the root DSP reads it.
Bytes demoPatch(PartRig& rig, int n)
{
    KZStrataBank* bank = rig.content.getBank(0, kStrataPatchBank);
    std::uint32_t length = 0;
    // A missing bank or item yields empty bytes, which the callers assert against before loading.
    std::uint8_t* data = bank ? bank->loadItem(static_cast<std::uint32_t>(n), &length) : nullptr;
    const Bytes bytes = data ? Bytes(data, data + length) : Bytes{};
    // The block belongs to the caller and is released with free, so its contents are copied out
    // first. A null pointer is harmless here.
    std::free(data);
    return bytes;
}

// A part with a looped sine and a patch named "Before" loaded.
struct PatchPart {
    PatchPart()
    {
        // 4800 frames at 48 kHz hold exactly 44 periods of 440 Hz, so the loop is seamless. The
        // root key 69 is the note of that pitch, so the sample needs no transposition there.
        item = rig.add(
            ormel2test::sample16Item(ormel2test::toPcm16(sine(440.0, 48000.0, 4800)), 1, 48000), zoneFor(1, 69, 4800));
        rig.open();
        // Two elements, where the replacement records used below have one, so the element count
        // also tells whether a load took effect.
        PatchRecord before("Before");
        before.addElement("One", ormel2test::kElementSample).item(kSampleBank, item);
        before.addElement("Two", ormel2test::kElementSample).item(kSampleBank, item);
        // A constructor cannot use the ASSERT macros, which return from the enclosing function.
        EXPECT_TRUE(load(*rig.part, before.bytes()));
    }
    KZStrata& part() { return *rig.part; }
    PartRig rig;
    int item = 0;
};

// A record with one element, one effect slot, a controller map and a user block.
PatchRecord fullRecord(int item)
{
    PatchRecord patch("Full");
    patch.addElement("Sine", ormel2test::kElementSample).item(kSampleBank, item);
    patch.setEffectSlot(65, 1, "Reverb").choice(19, 0, ormel2test::kNumberChoices);
    std::array<std::uint16_t, 128> map;
    // Controllers without an entry must say so explicitly, hence the fill before the single
    // assignment.
    map.fill(KZStrata::kNoTarget);
    // Packs 1 into the high byte and 106 into the low byte, giving 362.
    map[20] = (1 << 8) | 106;
    patch.setControllerMap(map);
    // Block 0 stays absent, so the record also covers a gap below the highest block number. The
    // 600 bytes are what the size cases further down are measured against.
    patch.setUserBlock(1, Bytes(600, 0));
    return patch;
}

TEST(StrataPatchLoad, TheGeneratedSinePatchPlaysNote69At440Hz)
{
    PartRig rig;
    // The content has to be open before a demo patch can be read from its bank.
    ASSERT_TRUE(rig.open(ormel2test::demoArchive()));
    const Bytes bytes = demoPatch(rig, ormel2test::kDemoSineKeys);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(load(*rig.part, bytes));
    ASSERT_TRUE(rig.settle()); // the keymap and its samples
    EXPECT_EQ(patchName(*rig.part), "Sine Keys");
    EXPECT_EQ(rig.part->elementCount(), 1);
    EXPECT_EQ(rig.part->element(1).type(), kStrataElementSample);

    rig.noteOn(69, 127);
    const std::vector<float> out = rig.render(48000);
    // The output is interleaved stereo, hence the factor 2 on the offset. Skipping 8000 frames
    // leaves out the start of the note, and the window of 32768 frames ends at 40768, inside the
    // 48000 rendered.
    const double f = ormel2test::dominantFrequency(out.data() + 2 * 8000, 32768, 2, 0, 48000.0, 100.0, 2000.0);
    // The deviation is measured in cents; one cent at 440 Hz is about 0.25 Hz.
    EXPECT_LT(std::fabs(1200.0 * std::log2(f / 440.0)), 1.0) << f;
}

TEST(StrataPatchLoad, EveryGeneratedPatchLoadsItsElementTypeAndPlays)
{
    const struct {
        int patch;
        int type;
    } cases[] = {
        {ormel2test::kDemoSineKeys, kStrataElementSample},
        {ormel2test::kDemoSawStrings, kStrataElementSample},
        {ormel2test::kDemoWavePad, kStrataElementWavetable},
        {ormel2test::kDemoOrgan, kStrataElementDrawbar},
        {ormel2test::kDemoAnalogBass, kStrataElementAnalog},
        {ormel2test::kDemoFmBell, kStrataElementFm},
        {ormel2test::kDemoJustSine, kStrataElementSample},
        {ormel2test::kDemoPhraseWalk, kStrataElementSample},
    };
    // One rig serves the whole table, so each patch is also loaded over the one before it, with a
    // possibly different element type.
    PartRig rig;
    ASSERT_TRUE(rig.open(ormel2test::demoArchive()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patch);
        const Bytes bytes = demoPatch(rig, c.patch);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(load(*rig.part, bytes));
        // The patch's content must be in place before the note, or the element might have nothing
        // to play.
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.part->element(1).type(), c.type);
        rig.noteOn(60, 100);
        EXPECT_GE(rig.part->activeVoiceCount(), 1);
        // Controller 120 is all sound off, sent so that this patch's note does not carry on into
        // the next case.
        rig.controller(120, 0);
    }
    // The strings carry the part's own reverb in their first effect slot.
    ASSERT_TRUE(load(*rig.part, demoPatch(rig, ormel2test::kDemoSawStrings)));
    // Slot 65 is the first effect slot, directly after the element slots.
    EXPECT_EQ(rig.part->element(65).type(), kStrataElementEffect);
    EXPECT_EQ(rig.part->element(65).effectType(), 0);
    EXPECT_STREQ(rig.part->element(65).name(), "Reverb");
}

// Each case builds its record from the same one-element patch, changes one thing about its
// framing, and states whether it loads, which warning appears and what else must hold afterwards.
TEST(StrataPatchLoad, HeadersMagicsVersionsAndEndMarks)
{
    struct Case {
        const char* name;
        std::function<Bytes(PatchRecord&)> make;
        bool loads;
        const char* warning; // a fragment of the line written, or null for none
        // Null when the name and element count already say enough.
        std::function<void(KZStrata&)> judge;
    };
    const Case cases[] = {
        {"a 60-byte preset-file header before the record",
            [](PatchRecord& p) {
                // Offset 0 holds filler, not a magic, so the load succeeds only if the loader also
                // looks 60 bytes in.
                Bytes b(60, 0x11);
                const Bytes record = p.bytes();
                b.insert(b.end(), record.begin(), record.end());
                return b;
            },
            true, nullptr, nullptr},
        {"the byte-swapped magic", [](PatchRecord& p) { return p.setMagic(kSwappedMagic).bytes(); }, true, nullptr,
            nullptr},
        {"another magic with no header", [](PatchRecord& p) { return p.setMagic(0x12345678).bytes(); }, false,
            "Warning - patch data refused: no patch data magic", nullptr},
        {"version 220000000", [](PatchRecord& p) { return p.setVersion(220000000).bytes(); }, false,
            "Warning - patch data refused: version 220000000", nullptr},
        {"version 219999999", [](PatchRecord& p) { return p.setVersion(219999999).bytes(); }, true, nullptr, nullptr},
        {"end mark 0 sets parameters 149, 150, 151 and 30", [](PatchRecord& p) { return p.setEndMark(0).bytes(); },
            true, nullptr,
            [](KZStrata& part) {
                // These are the settings that switch the features off: PatchTextsTest expects "-"
                // for 149 and "OFF" for 150 at 0, and "OFF" for 151 and 30 at 1.
                EXPECT_EQ(part.getParameter(0, 149), 0.0f);
                EXPECT_EQ(part.getParameter(0, 150), 0.0f);
                EXPECT_EQ(part.getParameter(0, 151), 1.0f);
                EXPECT_EQ(part.getParameter(0, 30), 1.0f);
            }},
        {"end mark 2 brings the controller map",
            [](PatchRecord& p) {
                // Only controller 20 gets a target, so the checks can tell mapped controllers from
                // cleared ones.
                std::array<std::uint16_t, 128> map;
                map.fill(KZStrata::kNoTarget);
                map[20] = (1 << 8) | 106;
                return p.setControllerMap(map).bytes();
            },
            true, nullptr,
            [](KZStrata& part) {
                EXPECT_EQ(part.controllerTarget(20), (1 << 8) | 106);
                // The map has no target for controllers 10 and 95 alike, but only 10 loses its
                // own: controller 95 still leads to parameter 59.
                EXPECT_EQ(part.controllerTarget(10), KZStrata::kNoTarget);
                EXPECT_EQ(part.controllerTarget(95), 59);
            }},
        {"an unknown end mark keeps the controller map",
            [](PatchRecord& p) {
                Bytes b = p.setEndMark(7).bytes();
                // The trailing bytes are large enough to pass for a controller map, so reading
                // them as one would change the targets checked below.
                b.resize(b.size() + 300, static_cast<char>(0xFF)); // whatever follows is not read
                return b;
            },
            true, "Warning - unexpected patch data endmark 7",
            [](KZStrata& part) {
                // Controller 10 keeps parameter 60, the target it has when no map is read from the
                // record.
                EXPECT_EQ(part.controllerTarget(10), 60);
                EXPECT_EQ(part.controllerTarget(95), 59);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh part for each case, so that nothing a previous record set can satisfy this one's
        // checks.
        PatchPart p;
        PatchRecord patch("After");
        patch.addElement("Sine", ormel2test::kElementSample).item(kSampleBank, p.item);
        const Bytes bytes = c.make(patch);
        // Capturing starts after the setup, so the lines belong to the load under test.
        ormel2test::DebugCapture capture;
        EXPECT_EQ(load(p.part(), bytes), c.loads);
        // A case without an expected warning must write no warning at all, not merely a different
        // one.
        if (c.warning)
            EXPECT_TRUE(capture.contains(c.warning)) << capture.all();
        else
            EXPECT_FALSE(capture.contains("Warning - ")) << capture.all();
        EXPECT_EQ(patchName(p.part()), c.loads ? "After" : "Before");
        EXPECT_EQ(p.part().elementCount(), c.loads ? 1 : 2);
        if (c.judge)
            c.judge(p.part());
    }
}

// Each row stores one patch parameter in a record of a given version and states the value the part
// must hold afterwards. Version decides the conversion: parameter 24 stored as 0.8 becomes 0.5 at
// version 200000000 but stays 0.8 at 200050508.
TEST(StrataPatchLoad, StoredValuesAreFixedUpByVersion)
{
    struct Case {
        std::int32_t version;
        int index;
        float stored;
        float loaded;
        bool warns;
    };
    const Case cases[] = {
        {200000000, 24, 0.8f, 0.5f, false}, // portamento before its fix
        {200050508, 24, 0.8f, 0.8f, false},
        {200000000, 84, 1.0f, 0.5f, false}, // the quality cap
        {210000000, 60, 1.5f, 0.25f, true}, // kept from before, with a warning
        {210000000, 24, 2.0f, 0.25f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.index));
        PatchPart p;
        // The starting value marks a stored value that was not taken over: 1.5 and 2.0 lie outside
        // 0 to 1, and the parameter still reads 0.25 after the load.
        p.rig.set(0, c.index, 0.25f);
        PatchRecord patch("Fixed");
        patch.setVersion(c.version).set(c.index, c.stored);
        ormel2test::DebugCapture capture;
        ASSERT_TRUE(load(p.part(), patch.bytes()));
        EXPECT_NEAR(p.part().getParameter(0, c.index), c.loaded, 1e-6f);
        // The warning prints the value with four decimals, so the searched text fits the row that
        // stores 1.5.
        EXPECT_EQ(capture.contains("Warning - Patch parameter " + std::to_string(c.index) + " = 1.5000"), c.warns)
            << capture.all();
    }
}

TEST(StrataPatchLoad, TextFieldsThatFillTheirSizeAreCutWithinIt)
{
    PatchPart p;
    Bytes bytes = fullRecord(p.item).bytes();
    // The patch name at 32 and the first element's name at 1568, each 32
    // bytes without a terminator; the comment field follows the name's.
    std::fill_n(bytes.begin() + 32, 32, 'N');
    // The comment field starts right where the unterminated name ends, so a copy without a length
    // limit would run from the N's into the A's.
    std::fill_n(bytes.begin() + 64, 64, 'A');
    std::fill_n(bytes.begin() + 1568, 32, 'E');
    ASSERT_TRUE(load(p.part(), bytes));
    // The last byte of the field gives way to the terminator: 32 bytes hold 31 characters, and the
    // 64-byte comment holds 63.
    EXPECT_EQ(patchName(p.part()), std::string(31, 'N'));
    // Larger than either field read into it, so the cut seen below comes from the part and not
    // from this buffer.
    char text[80];
    p.part().getPatchText(-9, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(63, 'A'));
    p.part().getPatchText(1, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(31, 'E'));
}

TEST(StrataPatchLoad, ANullPatchClearsTextsAndElements)
{
    PatchPart p;
    // Gives the clearing something to remove; otherwise an empty comment would prove nothing.
    p.part().setPatchText(-10, "A comment");
    // A null pointer is a request for an empty patch and succeeds. A non-null pointer with size 0
    // is refused instead, as the first pass of the truncation test shows.
    ASSERT_TRUE(p.part().loadPatch(nullptr, 0));
    EXPECT_EQ(patchName(p.part()), "");
    char comment[128];
    p.part().getPatchText(-10, comment, sizeof comment);
    EXPECT_STREQ(comment, "");
    EXPECT_EQ(p.part().elementCount(), 0);
    // With no elements left, a note has nothing to start a voice on.
    p.rig.noteOn(60);
    EXPECT_EQ(p.part().activeVoiceCount(), 0);
}

TEST(StrataPatchLoad, TruncatedRecordsAreRefusedAtEveryLength)
{
    // The same part takes the whole series, so the final checks show that not one of the refusals
    // left a partial change behind.
    PatchPart p;
    const Bytes full = fullRecord(p.item).bytes();
    ormel2test::DebugCapture capture;
    // Starts at zero bytes and stops one short of the full record, cutting through the header,
    // element records, map and user blocks in turn.
    for (std::size_t size = 0; size < full.size(); ++size) {
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        ASSERT_FALSE(load(p.part(), cut)) << size;
    }
    EXPECT_TRUE(capture.contains("Warning - patch data refused")) << capture.all();
    EXPECT_EQ(patchName(p.part()), "Before");
    EXPECT_EQ(p.part().elementCount(), 2);
    // Loading the uncut bytes proves that the length was the reason for the refusals.
    ASSERT_TRUE(load(p.part(), full));
    EXPECT_EQ(patchName(p.part()), "Full");
}

// Overwrites one 32-bit field of a good record per case. The offsets are derived from the record's
// layout, and a refused record must name its reason and leave the previous patch in place.
TEST(StrataPatchLoad, HostileCountsAndSizesAreRefused)
{
    PatchPart p;
    const Bytes full = fullRecord(p.item).bytes();
    // The end mark 2 after one element and one effect record, then the map,
    // the highest block number, an absent block 0 and block 1.
    const std::size_t mark = PatchRecord::kHeaderSize + 2 * PatchRecord::kElementRecordSize;
    // Skips the 4-byte end mark and the map, which has 128 entries of two bytes, 256 in total.
    const std::size_t highest = mark + 4 + 256;
    // Skips the word with the highest block number and the size word of the absent block 0, four
    // bytes each.
    const std::size_t block1 = highest + 8;
    // Guards the offsets: if the layout moved, the cases would overwrite the wrong fields without
    // anyone noticing.
    ASSERT_EQ(readU32(full, mark), 2u);
    ASSERT_EQ(readU32(full, block1), 600u);

    struct Case {
        const char* name;
        std::size_t at;
        std::int32_t value;
        const char* reason; // null: the record loads
    };
    // The values sit at the edges. Element count 65 would reach into the first effect slot. 200
    // blocks need at least 800 bytes of size words, while 604 bytes follow the count. A block's
    // size includes its own 4-byte word, so 3 is too small, and since block 1 ends the record at
    // 600, 601 is one too many.
    const Case cases[] = {
        {"element count 65", kElementCountAt, 65, "element count 65"},
        {"element count -1", kElementCountAt, -1, "element count -1"},
        {"a huge element count", kElementCountAt, 0x7FFFFFFF, "element count"},
        {"effect records that are not there", kSlotFlagsAt, 0x01010101, "element records past the end"},
        {"a negative user block count: no blocks", highest, -1000, nullptr},
        {"a huge user block count", highest, 0x7FFFFFFF, "user block count"},
        {"more user blocks than bytes", highest, 200, "user block count"},
        {"a negative user block size", block1, -600, "user block size"},
        {"a huge user block size", block1, 0x7FFFFFFF, "user block size"},
        {"a user block size below its size word", block1, 3, "user block size"},
        {"a user block one byte past the end", block1, 601, "user block size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = full;
        // Negative values go in as their bit pattern, so they test that the field is read as
        // signed or otherwise rejected.
        putI32(bytes, c.at, c.value);
        ormel2test::DebugCapture capture;
        const bool loaded = load(p.part(), bytes);
        if (!c.reason) {
            EXPECT_TRUE(loaded);
            EXPECT_FALSE(capture.contains("Warning - ")) << capture.all();
            EXPECT_EQ(patchName(p.part()), "Full");
            // Puts the old name back, since the cases that follow take "Before" as the sign of a
            // refusal.
            ASSERT_TRUE(load(p.part(), PatchRecord("Before").bytes()));
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(capture.contains(std::string("Warning - patch data refused: ") + c.reason)) << capture.all();
        EXPECT_EQ(patchName(p.part()), "Before");
    }
}

TEST(StrataPatchLoad, AUserBlockSizeWordPastTheEndIsRefused)
{
    PatchPart p;
    const Bytes cut = ormel2test::cutUserBlockPatch();
    // Zeros after the record would read as an empty last block: the loader
    // must not look past the size it is given.
    std::vector<std::uint8_t> padded(cut.begin(), cut.end());
    padded.resize(cut.size() + 8, 0);
    ormel2test::DebugCapture capture;
    // The memory past the given size is valid and zero, so an overrun would not crash but would
    // make the record load.
    EXPECT_FALSE(p.part().loadPatch(padded.data(), cut.size()));
    EXPECT_TRUE(capture.contains("Warning - patch data refused: user block past the end, block 1")) << capture.all();
    // The same record in a block of its exact size, where the sanitizer would report the overrun
    // itself.
    EXPECT_FALSE(load(p.part(), cut));
    EXPECT_EQ(patchName(p.part()), "Before");
}

// Covers the routing of an effect record for slot 65. It goes to the master when the patch has no
// sound elements or the master's slot is empty. Otherwise it goes to the part's own slot, except
// that a "GM Reverb" is dropped.
TEST(StrataPatchLoad, GlobalEffectsGoToTheMasterOrLeaveItsOwnAlone)
{
    struct Case {
        const char* name;
        bool elements; // the patch has a sound element
        bool masterHasOne; // the master's slot 65 already holds an effect
        const char* effect; // the record's name
        const char* inMaster;
        const char* inPart;
    };
    // An empty name expected in the part means its slot was cleared because the effect went to the
    // master; "Before" means the slot was not touched.
    const Case cases[] = {
        {"no sound elements: to the master", false, true, "Plate", "Plate", ""},
        {"an empty master slot: to the master", true, false, "Plate", "Plate", ""},
        {"a GM Reverb beside the master's own is skipped", true, true, "GM Reverb", "Own", "Before"},
        {"any other name goes to the part's own slot", true, true, "Plate", "Own", "Plate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchPart p;
        // Names the slot in advance, which makes an untouched slot distinguishable from a cleared
        // one.
        p.part().element(65).setName("Before");
        if (c.masterHasOne) {
            // The slot counts as occupied through its effect type, so the type is set along with
            // the name.
            p.rig.master->setParameter(65, 19, ormel2test::choiceValue(2, ormel2test::kNumberChoices));
            p.rig.master->element(65).setName("Own");
        }
        PatchRecord patch("Global");
        if (c.elements)
            patch.addElement("Sine", ormel2test::kElementSample).item(kSampleBank, p.item);
        patch.setEffectSlot(65, 2, c.effect).choice(19, 2, ormel2test::kNumberChoices);
        ASSERT_TRUE(load(p.part(), patch.bytes()));
        EXPECT_STREQ(p.rig.master->element(65).name(), c.inMaster);
        EXPECT_STREQ(p.part().element(65).name(), c.inPart);
    }
}

} // namespace
