/*
 * Builds, reads and repairs the fixed-size setup record that is saved byte for byte. Reading
 * copies the raw bytes and then puts the words in this system's order; judging the version is left
 * to the caller, through errorStateFor and fixUpSlots. The default rows come from one table, which
 * init and the fix-up both reach through defaultSlot.
 */
#include "engine/root/gdl_Setup.h"

#include "engine/root/gdl_DefaultAssignments.h"
#include "kiv/FourCC.h"

#include <cstring>

namespace {

// The defaults that fillDefaultAssignments restores; init writes the others
// directly. A table from before these controllers had defaults gets them.
bool filledByDefaultFill(int controller)
{
    return (controller >= 12 && controller <= 14) || (controller >= 20 && controller <= 47) ||
        (controller >= 85 && controller <= 90) || (controller >= 94 && controller <= 97);
}

} // namespace

void gdl_Setup::init()
{
    std::memset(this, 0, sizeof *this);
    std::memcpy(magic, "GDL1", 4);
    version = kVersion;
    parts[0] = {29, 0};
    for (int p = 1; p < 4; ++p)
        parts[p] = {0, 127};
    fxPreset[0] = 0;
    fxPreset[1] = 39;
    // Controllers in the fill ranges hold -2 only until the fill below; the others take their row
    // here, or keep -2 when the table has none.
    for (int c = 0; c < kSlotCount; ++c)
        controllerSlots[c] = filledByDefaultFill(c) ? kSlotDefault : defaultSlot(c);
    fillDefaultAssignments(controllerSlots);
    setComment("Welcome to Ormel!2", sizeof "Welcome to Ormel!2");
}

std::int32_t gdl_Setup::defaultSlot(int controller)
{
    for (const gdl_DefaultAssignment& pair : gdl_defaultAssignments) {
        if (pair.controller == controller)
            return pair.row;
    }
    return kSlotDefault;
}

void gdl_Setup::fillDefaultAssignments(std::int32_t* slots)
{
    for (int c = 0; c < kSlotCount; ++c) {
        if (slots[c] == kSlotDefault && filledByDefaultFill(c))
            slots[c] = defaultSlot(c);
    }
}

void gdl_Setup::setComment(const char* text, std::size_t size)
{
    std::memset(comment, 0, sizeof comment);
    if (!text)
        return;
    std::size_t length = 0;
    while (length < size && length < kCommentLength && text[length] != '\0')
        ++length;
    std::memcpy(comment, text, length);
}

float gdl_Setup::errorStateFor(std::int32_t v)
{
    // 200500000 gives 0, 204000000 gives 0.5 and 300000000 gives 1.
    if (v < kVersion201)
        return 0.0f;
    return v < kVersion3 ? 0.5f : 1.0f;
}

bool gdl_Setup::read(const void* data, std::size_t size, gdl_Setup& out)
{
    if (!data || size < kSize)
        return false;
    std::memcpy(&out, data, kSize);
    // A nonzero word stays nonzero in either byte order, so this test works before the swap.
    if (out.byteOrder != 0) {
        auto* words = reinterpret_cast<std::uint32_t*>(&out);
        for (std::size_t i = 0; i < kWordBytes / 4; ++i)
            words[i] = kiv::byteSwap32(words[i]);
    }
    // The magic is never checked; the own record always carries this one,
    // also after a swapped record turned its four characters around.
    std::memcpy(out.magic, "GDL1", 4);
    std::memset(out.comment + kCommentLength, 0, kCommentSize - kCommentLength);
    return true;
}

void gdl_Setup::fixUpSlots(std::int32_t recordVersion)
{
    // Controller 7 lies outside the fill ranges, so the fill below leaves this -2 in place.
    if (recordVersion < kSlot7FixedVersion && recordVersion != kFirstVersion)
        controllerSlots[7] = kSlotDefault;
    if (controllerSlots[97] != 106)
        fillDefaultAssignments(controllerSlots);
}
