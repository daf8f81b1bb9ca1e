// Patch records: reading and checking a record against its size, applying it
// to the part (texts, patch parameters with their version fix-ups, elements,
// effect slots routed to the part or the master, controller map, user
// blocks), the empty patch and the patch texts. Editing thread only.

#include "engine/part/KZStrata.h"

#include "engine/content/KZStrataBytes.h"
#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataLog.h"
#include "kiv/Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t kMagic = 0x53537453; // "StSS"
constexpr std::uint32_t kSwappedMagic = 0x53745353; // "SStS"
constexpr std::size_t kFileHeader = 60; // a preset file's header before the record
constexpr std::int32_t kRefusedVersion = 220000000;
constexpr std::int32_t kFixedPortamentoVersion = 200050508;
constexpr std::int32_t kFixedClickVersion = 11040105;

// Record layout.
constexpr std::size_t kIdentifier = 16;
constexpr std::size_t kElementCountField = 20;
constexpr std::size_t kSlotFlags = 24;
constexpr std::size_t kName = 32;
constexpr std::size_t kTextA = 64;
constexpr std::size_t kComment = 128;
constexpr std::size_t kTextC = 256;
constexpr std::size_t kTextD = 384;
// Six names of 16 bytes end at 544, where the parameters begin.
constexpr std::size_t kKnobNames = 448;
constexpr std::size_t kKnobNameSize = 16;
constexpr std::size_t kParameters = 544;
constexpr std::size_t kElements = 1568;
// A 32-byte name and then 1024 bytes of float values; effect slots use the same shape.
constexpr std::size_t kElementRecord = 1056;
constexpr std::size_t kElementName = 32;
constexpr std::size_t kControllerMapSize = 256;

constexpr int kKnobValueParameters[KZStrata::kKnobCount] = {KZStrata::kKnob1Value, KZStrata::kKnob2Value,
    KZStrata::kKnob3Value, KZStrata::kKnob4Value, KZStrata::kKnob5Value, KZStrata::kKnob6Value};
using E = KZStrataElementParameters;
constexpr float kQualityCap = 0.5f;

bool isMagic(std::uint32_t word)
{
    return word == kMagic || word == kSwappedMagic;
}

float readFloat(const std::uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void writeFloat(std::uint8_t* p, float v)
{
    std::memcpy(p, &v, sizeof v);
}

// A text field of the record, which need not be terminated within its size.
void copyField(char* out, std::size_t outSize, const std::uint8_t* field, std::size_t fieldSize)
{
    // The extra byte is for the terminator: a 32-byte name that fills its field is kept whole if
    // the destination has 33 bytes, and is cut to fit a smaller one.
    kiv::copyText(out, std::min(outSize, fieldSize + 1), reinterpret_cast<const char*>(field));
}

// The global effects a part leaves to the master when it has its own there.
bool isMasterEffect(int slot, const char* name)
{
    switch (slot) {
    case 65:
        return std::strcmp(name, "GM Reverb") == 0 || std::strcmp(name, "Long Reverb") == 0;
    case 66:
        return std::strcmp(name, "Short Reverb") == 0;
    case 67:
        return std::strcmp(name, "GM Chorus") == 0;
    default:
        return false;
    }
}

} // namespace

// What a record holds, found and checked before the part changes.
struct KZStrata::PatchLayout {
    std::size_t start = 0; // of the record within the data
    std::int32_t version = 0;
    int elements = 0;
    std::uint8_t flags[4] = {};
    std::uint32_t endMark = 0;
    std::size_t controllerMap = 0; // offset of the map after end mark 2
    // readPatch allocates these. A block stays owned here until applyPatch moves its pointer to
    // the part and nulls it, so the destructor frees just those that were not taken, as after a
    // refusal halfway through the blocks.
    std::uint8_t* blocks[kUserBlockCount] = {}; // owned copies
    bool hasBlock[kUserBlockCount] = {};

    PatchLayout() = default;
    PatchLayout(const PatchLayout&) = delete;
    PatchLayout& operator=(const PatchLayout&) = delete;
    ~PatchLayout()
    {
        for (std::uint8_t* block : blocks)
            std::free(block);
    }
};

// Walks the record from front to back, checking each stretch against the bytes left before reading
// it, and writes only to the layout. A refusal therefore leaves the part as it was.
bool KZStrata::readPatch(const std::uint8_t* data, std::size_t size, PatchLayout& layout) const
{
    auto refuse = [](const char* reason, long long value) {
        strataLog("Warning - patch data refused: %s %lld", reason, value);
        return false;
    };
    if (size < 4)
        return refuse("record of bytes", static_cast<long long>(size));
    if (!isMagic(strata::readU32(data))) {
        if (size < kFileHeader + 4 || !isMagic(strata::readU32(data + kFileHeader)))
            return refuse("no patch data magic, bytes", static_cast<long long>(size));
        layout.start = kFileHeader;
    }
    const std::uint8_t* record = data + layout.start;
    const std::size_t length = size - layout.start;
    if (length < kElements)
        return refuse("record shorter than its header, bytes", static_cast<long long>(length));
    layout.version = strata::readI32(record + 4);
    if (layout.version >= kRefusedVersion)
        return refuse("version", layout.version);
    const std::int32_t n = strata::readI32(record + kElementCountField);
    if (n < 0 || n > kLayerCount)
        return refuse("element count", n);
    layout.elements = n;
    std::size_t records = static_cast<std::size_t>(n);
    // Each non-zero flag adds one record after the elements. With 2 elements and 1 flagged slot
    // the end mark lies at 1568 + 3 * 1056 = 4736, so the record needs at least 4740 bytes.
    for (int s = 0; s < 4; ++s) {
        layout.flags[s] = record[kSlotFlags + static_cast<std::size_t>(s)];
        records += layout.flags[s] != 0;
    }

    std::size_t at = kElements + records * kElementRecord;
    if (at + 4 > length)
        return refuse("element records past the end, records", static_cast<long long>(records));
    layout.endMark = strata::readU32(record + at);
    at += 4;
    if (layout.endMark != 2)
        return true;

    if (at + kControllerMapSize + 4 > length)
        return refuse("controller map past the end, bytes", static_cast<long long>(length));
    layout.controllerMap = at;
    at += kControllerMapSize;
    // The index of the last block, not a count: a negative value means no blocks, 0 means one.
    const std::int32_t highest = strata::readI32(record + at);
    at += 4;
    // Every block takes at least its size word.
    if (highest >= 0 && (static_cast<long long>(highest) + 1) * 4 > static_cast<long long>(length - at))
        return refuse("user block count", static_cast<long long>(highest) + 1);
    for (std::int32_t b = 0; b <= highest; ++b) {
        // A block moves on by its whole size: the next size word need not fit.
        if (length - at < 4)
            return refuse("user block past the end, block", b);
        const std::int32_t blockSize = strata::readI32(record + at);
        // A zero size word stands for an absent block and takes four bytes. Otherwise the size
        // includes its own word, so 4 is the smallest, and a negative one is refused before the
        // cast to size_t.
        if (blockSize == 0) {
            at += 4;
            continue;
        }
        if (blockSize < 4 || static_cast<std::size_t>(blockSize) > length - at)
            return refuse("user block size", blockSize);
        // Blocks beyond the part's count are still checked and stepped over but not kept.
        if (b < kUserBlockCount) {
            std::uint8_t* copy = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(blockSize)));
            if (!copy)
                return refuse("no memory for a user block of bytes", blockSize);
            std::memcpy(copy, record + at, static_cast<std::size_t>(blockSize));
            layout.blocks[b] = copy;
            layout.hasBlock[b] = true;
        }
        at += static_cast<std::size_t>(blockSize);
    }
    return true;
}

// Checks the whole record before applying it, and answers false with the part untouched if it is
// refused. The fix-ups are written into the caller's data, which must therefore be writable; null
// data empties the patch.
bool KZStrata::loadPatch(std::uint8_t* data, std::size_t size)
{
    if (!data) {
        clearPatch();
        return true;
    }
    PatchLayout layout;
    if (!readPatch(data, size, layout))
        return false;
    applyPatch(data + layout.start, layout);
    return true;
}

void KZStrata::applyPatch(std::uint8_t* record, PatchLayout& layout)
{
    for (int e = 1; e <= kLayerCount; ++e)
        setParameter(e, E::kSelectionItem, 1.0f);
    m_currentUserBlock = 0;
    m_highestUserBlock = 0;

    m_patchId = strata::readU32(record + kIdentifier);
    copyField(m_patchName, sizeof m_patchName, record + kName, 32);
    copyField(m_textA, sizeof m_textA, record + kTextA, 64);
    copyField(m_comment, sizeof m_comment, record + kComment, 128);
    copyField(m_textC, sizeof m_textC, record + kTextC, 128);
    copyField(m_textD, sizeof m_textD, record + kTextD, 64);
    for (int j = 0; j < kKnobCount; ++j)
        copyField(m_knobNames[j], sizeof m_knobNames[j], record + kKnobNames + kKnobNameSize * j, kKnobNameSize);

    // Patch parameters, after their fix-ups.
    for (int i = 0; i < kParameterCount; ++i) {
        std::uint8_t* field = record + kParameters + 4 * static_cast<std::size_t>(i);
        float v = readFloat(field);
        // Written as a negated range test so that NaN is rejected too. The part then keeps the
        // value it already had for that parameter.
        if (!(v >= 0.0f && v <= 1.0f)) {
            if (i != kArpGate)
                strataLog("Warning - Patch parameter %d = %.4f", i, static_cast<double>(v));
            continue;
        }
        // Records older than the fixed version get a gate of 0.5 in place of the stored one; a
        // quality level above 0.99 comes down to 0.5.
        if (i == kArpGate && layout.version < kFixedPortamentoVersion)
            v = 0.5f;
        else if (i == kQualityLevel && v > 0.99f)
            v = kQualityCap;
        writeFloat(field, v);
        setParameter(0, i, v);
    }
    setElementCount(layout.elements);
    // Must precede the read of the mode below, since the element fix-ups depend on the mode that
    // finally holds.
    if (m_controllerMapMode == 0)
        setParameter(0, kControllerMapMode, 1.0f / 3.0f);

    // Elements.
    const int mapMode = m_controllerMapMode;
    for (int e = 1; e <= layout.elements; ++e) {
        // Element numbers start at 1 and records at 0: element 2 begins at 1568 + 1056 = 2624 and
        // its values at 2656.
        std::uint8_t* element = record + kElements + kElementRecord * static_cast<std::size_t>(e - 1);
        std::uint8_t* values = element + kElementName;
        auto field = [values](int i) { return values + 4 * i; };
        // A stored click above 0.99 turns into 0 and lower ones shrink to three tenths: 0.5
        // becomes 0.15.
        if (layout.version < kFixedClickVersion) {
            const float click = readFloat(field(E::kNoteOnClick));
            writeFloat(field(E::kNoteOnClick), click > 0.99f ? 0.0f : 0.3f * click);
        }
        // Both fix-ups edit the record itself and so have to come before the loop that sends its
        // values to the element. This one leaves analog elements alone in map mode 1 and from mode
        // 5 up.
        if (strata::truncate(15.9f * readFloat(field(E::kType))) == kStrataElementAnalog && mapMode != 1 &&
            mapMode < 5) {
            for (int i : {E::kNoteOnClick, E::kOsc2Wave, E::kOsc3FilterMod, E::kOsc2Mix, E::kFilterDrive,
                     E::kAnalogAliasing, E::kOsc3Mute})
                writeFloat(field(i), 0.0f);
            writeFloat(field(E::kOsc2Semitones), 0.5f);
            writeFloat(field(E::kOsc2Cents), 0.5f);
            writeFloat(field(E::kAnalogWavetable), 0.333f);
        }
        char name[kElementName + 1];
        copyField(name, sizeof name, element, kElementName);
        m_elements[e - 1]->setName(name);
        for (int i = 0; i < KZStrataElement::kParameterCount; ++i)
            setParameter(e, i, readFloat(field(i)));
    }
    for (int e = layout.elements + 1; e <= kLayerCount; ++e) {
        for (int i : {E::kMute, E::kSelectionBank, E::kSelectionItem})
            setParameter(e, i, 1.0f);
        m_elements[e - 1]->setName("");
    }

    // Effect slots, their records in slot order after the elements.
    std::size_t next = static_cast<std::size_t>(layout.elements);
    for (int s = 0; s < 4; ++s)
        if (layout.flags[s] != 0)
            applyEffectSlot(
                kFirstEffectSlot + s, layout.flags[s], record + kElements + kElementRecord * next++, layout.elements);

    // End mark and what follows it.
    switch (layout.endMark) {
    case 0:
        setParameter(0, kSpareCount, 0.0f);
        setParameter(0, kSpareSwitch, 0.0f);
        setParameter(0, kSpareKey, 1.0f);
        setParameter(0, kArpStored, 1.0f);
        break;
    case 2:
        for (int c = 0; c < 128; ++c)
            m_controllerMap[c] = strata::readU16(record + layout.controllerMap + 2 * static_cast<std::size_t>(c));
        for (int b = 0; b < kUserBlockCount; ++b) {
            if (!layout.hasBlock[b])
                continue;
            // The old block is disposed of before its pointer is replaced, and nulling the
            // layout's pointer completes the change of owner; otherwise ~PatchLayout would free a
            // block the part is using.
            disposeUserBlock(m_userBlocks[b]);
            m_userBlocks[b] = layout.blocks[b];
            layout.blocks[b] = nullptr;
            m_highestUserBlock = std::max(m_highestUserBlock, b);
            // The current block was reset to 0 above, so block 0 is the one that takes effect on
            // loading.
            if (b == m_currentUserBlock)
                applyUserBlock(b);
        }
        reapplyPatch(kSpareCount);
        break;
    default:
        strataLog("Warning - unexpected patch data endmark %d", static_cast<int>(layout.endMark));
        break;
    }

    // The knob values were first set before the new elements were loaded and counted, and
    // setKnobValue reaches the numbered elements only up to the current count. Applying them again
    // brings the new elements in line.
    for (int p : kKnobValueParameters)
        reapplyPatch(p);
    // These override what the record stored. A second fine tune of 0.5 adds nothing in
    // updateFineTune.
    setParameter(0, kMonoMode, 0.0f);
    setParameter(0, kFineTune2, 0.5f);
    setParameter(0, kSpareLevel, 0.5f);
    // Has to come after the map is copied from the record, which would overwrite it.
    m_controllerMap[95] = kPatchLevel;
    m_rampReset = 1;
}

void KZStrata::applyEffectSlot(int slot, int flag, std::uint8_t* record, int elementCount)
{
    char name[kElementName + 1];
    copyField(name, sizeof name, record, kElementName);
    KZStrata* target = this;
    // Flag 2 asks for the master. The effect goes there if the patch has no elements or the
    // master's slot has an effect type above 0.999; otherwise an effect listed in isMasterEffect
    // is dropped and any other one stays in this part. Without a parent it stays here too.
    if (flag == 2 && m_parent) {
        if (elementCount == 0 || m_parent->getParameter(slot, E::kFxType) > 0.999f)
            target = m_parent;
        else if (isMasterEffect(slot, name))
            return; // the master keeps its own
    }
    std::uint8_t* values = record + kElementName;
    writeFloat(values + 4 * E::kType, 0.0f); // an effect element
    target->element(slot).setName(name);
    for (int i = 0; i < KZStrataElement::kParameterCount; ++i)
        target->setParameter(slot, i, readFloat(values + 4 * i));
    // The effect now lives in the parent, so the part's own slot of that number is emptied rather
    // than left with its previous effect.
    if (target != this) {
        for (int i : {E::kMute, E::kSelectionBank, E::kSelectionItem})
            setParameter(slot, i, 1.0f);
        element(slot).setName("");
    }
}

void KZStrata::clearPatch()
{
    for (int e = 1; e <= kLayerCount; ++e)
        setParameter(e, E::kSelectionItem, 1.0f);
    m_currentUserBlock = 0;
    m_highestUserBlock = 0;
    setElementCount(0);
    for (int n = -10; n <= 0; ++n)
        setPatchText(n, "");
    m_patchId = 0;
    for (std::uint8_t*& block : m_userBlocks) {
        disposeUserBlock(block);
        block = nullptr;
    }
}

// Ends the part's ownership of a block but cannot clear the caller's pointer, so the callers
// replace or null it right after. With a content object the block is queued, without one it is
// freed at once.
void KZStrata::disposeUserBlock(std::uint8_t* block)
{
    if (!block)
        return;
    if (m_content)
        m_content->queueDispose(block);
    else
        std::free(block);
}

// ---- Texts ----

char* KZStrata::patchText(int number, std::size_t* size)
{
    // Turns a text number into the buffer and its capacity. An unknown number yields null and 0,
    // which getPatchText reads as an empty text and setPatchText ignores.
    struct Field {
        char* text;
        std::size_t size;
    };
    Field f{nullptr, 0};
    switch (number) {
    case -10:
        f = {m_comment, sizeof m_comment};
        break;
    case -9:
        f = {m_textA, sizeof m_textA};
        break;
    case -8:
        f = {m_textD, sizeof m_textD};
        break;
    case -7:
        f = {m_textC, sizeof m_textC};
        break;
    case 0:
        f = {m_patchName, sizeof m_patchName};
        break;
    default:
        // -6 is the first knob's name and -1 the sixth's.
        if (number >= -6 && number <= -1)
            f = {m_knobNames[number + 6], sizeof m_knobNames[0]};
        break;
    }
    *size = f.size;
    return f.text;
}

void KZStrata::getPatchText(int number, char* out, std::size_t size) const
{
    if (!out || size == 0)
        return;
    if (number >= 1 && number <= kElementCount) {
        kiv::copyText(out, size, m_elements[number - 1]->name());
        return;
    }
    std::size_t fieldSize = 0;
    const char* text = const_cast<KZStrata*>(this)->patchText(number, &fieldSize);
    kiv::copyText(out, size, text ? text : "");
}

void KZStrata::setPatchText(int number, const char* text)
{
    if (!text)
        text = "";
    if (number >= 1 && number <= kElementCount) {
        m_elements[number - 1]->setName(text);
        return;
    }
    std::size_t size = 0;
    if (char* field = patchText(number, &size))
        kiv::copyText(field, size, text);
}
