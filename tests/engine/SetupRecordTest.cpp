/*
 * Checks the fixed byte layout of the setup record and the rules for loading one: byte order, size
 * limits, version limits, comment length and the repair of the controller table. Most cases start
 * from init(), change a few fields, turn the record into raw bytes with bytesOf() and pass them
 * through read(), so that writer and reader are held to the same offsets. The slot repairs are
 * called directly on a table or a record instead. A slot value of -2 marks a controller without an
 * assignment.
 */
#include "engine/root/gdl_Setup.h"

#include "engine/root/gdl_DefaultAssignments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<char> bytesOf(const gdl_Setup& s)
{
    // Copies the object's memory as it lies, so offsets in the result are the struct's own and any
    // change of its layout shows in these tests.
    const char* p = reinterpret_cast<const char*>(&s);
    return std::vector<char>(p, p + sizeof s);
}

// The record as a big-endian machine writes it: every word of bytes 0-591
// turned around, the comment as it stands.
std::vector<char> bigEndian(const gdl_Setup& s)
{
    std::vector<char> bytes = bytesOf(s);
    // The magic is turned as well: "GDL1" becomes "1LDG", and a version stored as F4 E2 F5 05
    // becomes 05 F5 E2 F4. The reader has to undo both.
    for (std::size_t i = 0; i < gdl_Setup::kWordBytes; i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

TEST(SetupRecordTest, DefaultsLieAtTheirOffsets)
{
    gdl_Setup s;
    s.init();
    const std::vector<char> b = bytesOf(s);
    auto word = [&b](std::size_t offset) {
        // Copied out through memcpy, since a char buffer promises neither the alignment nor the
        // type of a 32-bit word.
        std::int32_t v;
        std::memcpy(&v, b.data() + offset, 4);
        return v;
    };
    EXPECT_EQ(std::string(b.data(), 4), "GDL1");
    EXPECT_EQ(word(4), 204000000);
    EXPECT_EQ(word(8), 0);
    EXPECT_EQ(word(20), 29);
    EXPECT_EQ(word(24), 0);
    for (std::size_t offset : {28u, 36u, 44u}) {
        EXPECT_EQ(word(offset), 0);
        EXPECT_EQ(word(offset + 4), 127);
    }
    EXPECT_EQ(word(52), 0);
    EXPECT_EQ(word(56), 39);
    EXPECT_EQ(std::string(b.data() + 596), "Welcome to Ormel!2");
    // All 61 default pairs, -2 elsewhere.
    int assigned = 0;
    // Controller 127 lies at 80 + 4 * 127 = 588, so the table ends with byte 591, the last of the
    // words.
    for (int c = 0; c < 128; ++c) {
        const std::int32_t slot = word(80 + 4 * static_cast<std::size_t>(c));
        if (slot != -2)
            ++assigned;
        EXPECT_EQ(slot, gdl_Setup::defaultSlot(c)) << "controller " << c;
    }
    EXPECT_EQ(assigned, 61);
    for (const gdl_DefaultAssignment& pair : gdl_defaultAssignments)
        EXPECT_EQ(s.controllerSlots[pair.controller], pair.row);
}

TEST(SetupRecordTest, FillRestoresOnlyTheLaterDefaults)
{
    std::int32_t slots[128];
    // Starting from an empty table, every value found below must come from the fill itself.
    std::fill(std::begin(slots), std::end(slots), -2);
    gdl_Setup::fillDefaultAssignments(slots);
    EXPECT_EQ(slots[12], 39);
    EXPECT_EQ(slots[47], 103);
    EXPECT_EQ(slots[90], 92);
    EXPECT_EQ(slots[97], 106);
    // Written by init only.
    EXPECT_EQ(slots[10], -2);
    EXPECT_EQ(slots[73], -2);
    EXPECT_EQ(slots[106], -2);
    // A slot holding another value, or "none", is left.
    slots[13] = -1;
    slots[14] = 7;
    slots[20] = -2;
    gdl_Setup::fillDefaultAssignments(slots);
    EXPECT_EQ(slots[13], -1);
    EXPECT_EQ(slots[14], 7);
    EXPECT_EQ(slots[20], 13);
}

TEST(SetupRecordTest, ReadsWhatItWrote)
{
    gdl_Setup s;
    s.init();
    s.parts[2] = {5, 17};
    s.channel[3] = 2;
    s.setCurrentPart(3);
    s.setEditMode(1);
    const std::vector<char> b = bytesOf(s);
    gdl_Setup back;
    ASSERT_TRUE(gdl_Setup::read(b.data(), b.size(), back));
    // Compares the whole object, so read() must carry over every byte, not just the fields set
    // above.
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
    EXPECT_EQ(back.currentPart(), 3);
    EXPECT_EQ(back.editMode(), 1);
}

TEST(SetupRecordTest, BigEndianRecordIsTurnedWordByWord)
{
    gdl_Setup s;
    s.init();
    s.version = 100000500;
    s.byteOrder = 1;
    s.parts[1] = {3, 44};
    s.fxPreset[1] = 12;
    s.controllerSlots[5] = 140;
    s.setComment("Kept as it stands", 100);
    const std::vector<char> b = bigEndian(s);
    gdl_Setup back;
    ASSERT_TRUE(gdl_Setup::read(b.data(), b.size(), back));
    EXPECT_EQ(std::string(back.magic, 4), "GDL1");
    EXPECT_EQ(back.version, 100000500);
    EXPECT_EQ(back.parts[1].bank, 3);
    EXPECT_EQ(back.parts[1].item, 44);
    EXPECT_EQ(back.fxPreset[1], 12);
    EXPECT_EQ(back.controllerSlots[5], 140);
    EXPECT_STREQ(back.comment, "Kept as it stands");
}

TEST(SetupRecordTest, ShortBlocksAreRefusedAndLongerOnesReadTheirRecord)
{
    gdl_Setup s;
    s.init();
    std::vector<char> b = bytesOf(s);
    gdl_Setup out;
    out.init();
    // A marker that init() does not produce: it must survive both refused reads and give way to 29
    // once a read succeeds.
    out.parts[0].bank = 77;
    EXPECT_FALSE(gdl_Setup::read(b.data(), b.size() - 1, out));
    EXPECT_FALSE(gdl_Setup::read(nullptr, 724, out));
    EXPECT_EQ(out.parts[0].bank, 77);
    b.resize(1000, 'x');
    ASSERT_TRUE(gdl_Setup::read(b.data(), b.size(), out));
    EXPECT_EQ(out.parts[0].bank, 29);
}

TEST(SetupRecordTest, CommentsEndInsideTheirField)
{
    gdl_Setup s;
    s.init();
    const std::string longText(200, 'c');
    // The size counts the terminator, 201 in all, yet only 126 characters are kept in the 128-byte
    // field.
    s.setComment(longText.c_str(), longText.size() + 1);
    EXPECT_EQ(std::string(s.comment), std::string(126, 'c'));
    // A size that ends before the terminator bounds the copy.
    s.setComment("abcdef", 3);
    EXPECT_STREQ(s.comment, "abc");
    s.setComment(nullptr, 10);
    EXPECT_STREQ(s.comment, "");

    // A record whose comment fills all 128 bytes reads back terminated.
    std::vector<char> b = bytesOf(s);
    // Overwrites the terminator too, so read() has to cut the text to 126 characters itself.
    std::fill(b.begin() + 596, b.end(), 'z');
    gdl_Setup back;
    ASSERT_TRUE(gdl_Setup::read(b.data(), b.size(), back));
    EXPECT_EQ(std::string(back.comment), std::string(126, 'z'));
}

TEST(SetupRecordTest, VersionsDecideTheErrorStateAndTheFixUps)
{
    struct Case {
        std::int32_t version;
        float errorState;
        bool refused;
        bool slot7Reset;
    };
    // The versions sit on both sides of each limit: the error state rises at 201000000 and at
    // 300000000, where refusal also begins, and the slot 7 reset stops after 100000682.
    const Case cases[] = {
        {100000000, 0.0f, false, false},
        {100000500, 0.0f, false, true},
        {100000682, 0.0f, false, true},
        {100000683, 0.0f, false, false},
        {200999999, 0.0f, false, false},
        {201000000, 0.5f, false, false},
        {204000000, 0.5f, false, false},
        {299999999, 0.5f, false, false},
        {300000000, 1.0f, true, false},
        {99999999, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(gdl_Setup::errorStateFor(c.version), c.errorState);
        EXPECT_EQ(gdl_Setup::refused(c.version), c.refused);
        gdl_Setup s;
        s.init();
        // 33 is neither empty nor a default the fill would replace, so a -2 afterwards can only
        // come from the version's reset.
        s.controllerSlots[7] = 33;
        s.fixUpSlots(c.version);
        EXPECT_EQ(s.controllerSlots[7], c.slot7Reset ? -2 : 33);
    }
}

TEST(SetupRecordTest, TablesWithoutTheLastDefaultGetTheLaterDefaults)
{
    gdl_Setup s;
    s.init();
    // An empty slot 97 is what triggers the fill. Slot 30 then returns to 36, while slot 10 stays
    // empty because the fill does not cover it.
    s.controllerSlots[97] = -2;
    s.controllerSlots[30] = -2;
    s.controllerSlots[10] = -2;
    s.fixUpSlots(gdl_Setup::kVersion);
    EXPECT_EQ(s.controllerSlots[97], 106);
    EXPECT_EQ(s.controllerSlots[30], 36);
    EXPECT_EQ(s.controllerSlots[10], -2);

    // Slot 97 at 106: the table is taken as it is.
    s.controllerSlots[30] = -2;
    s.fixUpSlots(gdl_Setup::kVersion);
    EXPECT_EQ(s.controllerSlots[30], -2);
}

} // namespace
