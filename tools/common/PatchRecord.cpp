/*
 * Builds the bytes of a patch record for tests and tools. A record starts from fixed default
 * parameters, the setters change it in memory, and bytes() writes it all out in one fixed order
 * without changing it. The setters return a reference so that calls can be chained; those that add
 * an element or effect return the new element for further setting. Numbers out of range throw.
 */
#include "tools/common/PatchRecord.h"

#include <stdexcept>

namespace ormel2test {

namespace {

std::array<float, 256> partDefaults()
{
    // Starts at zero, so an index not named below defaults to 0. No index is set twice, and the
    // order of these lines does not matter.
    std::array<float, 256> p{};
    for (int i : {1, 14, 15, 24, 28, 55, 56, 57, 58, 60, 78, 82, 83, 103, 105, 107, 109, 148, 153, 154})
        p[i] = 0.5f;
    for (int i = 126; i <= 135; ++i)
        p[i] = 0.5f;
    for (int i = 172; i <= 251; ++i)
        p[i] = 0.5f;
    p[3] = 0.4f;
    p[23] = 0.8f;
    p[29] = 0.415f;
    for (int i : {30, 50, 53, 77, 81, 91, 151})
        p[i] = 1.0f;
    p[59] = 0.7071f;
    p[61] = 0.05f;
    p[67] = 0.7071f;
    p[70] = 0.18f;
    p[73] = 0.15f;
    p[74] = 0.15f;
    p[85] = 0.16f;
    p[87] = 0.67f;
    p[89] = 0.28f;
    return p;
}

std::array<float, 256> elementDefaults()
{
    std::array<float, 256> p{};
    auto set = [&p](std::initializer_list<int> indices, float v) {
        for (int i : indices)
            p[i] = v;
    };
    set({0, 2, 3, 19, 27, 29, 34, 50, 53, 58, 75, 83, 84, 93, 106, 128, 138, 147, 149}, 1.0f);
    set({4, 5}, 0.67f);
    set({7, 9, 11, 13, 14, 15, 25, 26, 33, 61, 62, 65, 68, 70, 71, 72, 73, 79, 80, 81, 82, 86, 89, 91, 94, 95, 96, 97,
            99, 100, 105, 107, 108, 110, 112, 114, 115, 117, 118, 119, 120, 121, 122, 127, 129, 133, 134, 135, 137, 139,
            140, 141, 143, 144},
        0.5f);
    p[78] = 0.25f;
    p[85] = 0.16f;
    p[87] = 0.75f;
    p[92] = 0.25f;
    p[103] = 0.16f;
    p[104] = 0.12f;
    p[113] = 0.25f;
    p[130] = 0.1f;
    p[132] = 0.875f;
    // Sixteen groups of five parameters from 174 on; the first and third of each get 0.5, the last
    // pair being 249 and 251.
    for (int k = 0; k < 16; ++k) {
        p[174 + 5 * k] = 0.5f;
        p[176 + 5 * k] = 0.5f;
    }
    return p;
}

void writeElement(ByteWriter& out, const ElementRecord& element)
{
    out.text(element.name, 32);
    for (float v : element.params)
        out.f32(v);
}

} // namespace

// The half puts the value in the middle of its choice, so float rounding cannot tip it into a
// neighbour. Choice 2 of 16 gives 2.5 / 15.9 = 0.157, and 0.157 * 15.9 truncates back to 2. The
// last choice stays below 1: 128 of 129 gives 128.5 / 128.9 = 0.997.
float choiceValue(int choice, int count)
{
    return (static_cast<float>(choice) + 0.5f) / (static_cast<float>(count) - 0.1f);
}

ElementRecord::ElementRecord(std::string elementName, int kind)
    : name(std::move(elementName))
    , params(elementDefaults())
{
    // Replaces the 1.0 that elementDefaults gives this parameter.
    params[0] = 0.0f; // sounding
    params[1] = choiceValue(kind, 16);
}

ElementRecord& ElementRecord::set(int index, float value)
{
    // A negative index turns into a huge one in the cast, so at() throws for it too. The value
    // itself is not clamped.
    params.at(static_cast<std::size_t>(index)) = value;
    return *this;
}

ElementRecord& ElementRecord::choice(int index, int value, int count)
{
    return set(index, choiceValue(value, count));
}

ElementRecord& ElementRecord::item(int bank, int item)
{
    return choice(18, bank, kNumberChoices).choice(19, item, kNumberChoices);
}

PatchRecord::PatchRecord(std::string name)
    : m_params(partDefaults())
{
    // Text number 0, the patch name, is at index 0 + 10.
    m_texts[10] = std::move(name);
    m_controllerMap.fill(0xFFFF);
}

PatchRecord& PatchRecord::set(int index, float value)
{
    m_params.at(static_cast<std::size_t>(index)) = value;
    return *this;
}

PatchRecord& PatchRecord::choice(int index, int value, int count)
{
    return set(index, choiceValue(value, count));
}

// The returned reference lasts only until the next addElement, which may move the elements; finish
// setting one before adding another.
ElementRecord& PatchRecord::addElement(std::string name, int kind)
{
    if (m_elements.size() >= 64)
        throw std::length_error("a patch holds at most 64 elements");
    m_elements.emplace_back(std::move(name), kind);
    return m_elements.back();
}

ElementRecord& PatchRecord::setEffectSlot(int slot, int flag, std::string name)
{
    if (slot < 65 || slot > 68 || flag < 1 || flag > 2)
        throw std::invalid_argument("effect slots are 65 to 68, flags 1 or 2");
    // Setting a slot again replaces its element with a new one at default values.
    m_effects[slot - 65].emplace(std::move(name), kElementEffect);
    m_effectFlags[slot - 65] = static_cast<std::uint8_t>(flag);
    return *m_effects[slot - 65];
}

PatchRecord& PatchRecord::setIdentifier(std::uint32_t id)
{
    m_identifier = id;
    return *this;
}

PatchRecord& PatchRecord::setText(int number, std::string text)
{
    if (number < -10 || number > 0)
        throw std::invalid_argument("patch texts are numbered -10 to 0");
    m_texts[static_cast<std::size_t>(number + 10)] = std::move(text);
    return *this;
}

PatchRecord& PatchRecord::setControllerMap(const std::array<std::uint16_t, 128>& map)
{
    m_controllerMap = map;
    // Tests whether a mark was set, not its value: an explicit setEndMark(0) stays, and the map is
    // then not written.
    if (!m_endMark)
        m_endMark = 2;
    return *this;
}

PatchRecord& PatchRecord::setUserBlock(int number, Bytes block)
{
    if (number < 0 || number > 63)
        throw std::invalid_argument("user blocks are 0 to 63");
    if (block.size() < 4)
        throw std::invalid_argument("a user block starts with its size");
    // Overwrites the first four bytes of the block with its full size, those four included: a
    // 12-byte block starts with 12.
    putU32(block, 0, static_cast<std::uint32_t>(block.size()));
    // Lower numbers not set yet become empty blocks: block 3 on its own makes a list of four.
    if (m_userBlocks.size() <= static_cast<std::size_t>(number))
        m_userBlocks.resize(static_cast<std::size_t>(number) + 1);
    m_userBlocks[static_cast<std::size_t>(number)] = std::move(block);
    if (!m_endMark)
        m_endMark = 2;
    return *this;
}

PatchRecord& PatchRecord::setMagic(std::uint32_t magic)
{
    m_magic = magic;
    return *this;
}

PatchRecord& PatchRecord::setVersion(std::int32_t version)
{
    m_version = version;
    return *this;
}

PatchRecord& PatchRecord::setEndMark(std::uint32_t mark)
{
    m_endMark = mark;
    return *this;
}

// Up to the end of the patch parameters this is kHeaderSize bytes: 32 of fixed fields, 416 of
// texts, 96 of knob names and 1024 of parameters make 1568. Each element then takes 32 + 1024 =
// 1056.
Bytes PatchRecord::bytes() const
{
    ByteWriter out;
    // The count covers the sound elements only; effects show in the four flag bytes that follow.
    out.u32(m_magic).i32(m_version).zeros(8).u32(m_identifier).i32(static_cast<std::int32_t>(m_elements.size()));
    for (std::uint8_t flag : m_effectFlags)
        out.u8(flag);
    auto text = [this](int number) -> const std::string& { return m_texts[static_cast<std::size_t>(number + 10)]; };
    out.zeros(4).text(text(0), 32).text(text(-9), 64).text(text(-10), 128).text(text(-7), 128).text(text(-8), 64);
    for (int knob = -6; knob <= -1; ++knob)
        out.text(text(knob), 16);
    for (float v : m_params)
        out.f32(v);
    for (const ElementRecord& element : m_elements)
        writeElement(out, element);
    // Empty slots write nothing, and their flag byte is 0.
    for (const auto& effect : m_effects)
        if (effect)
            writeElement(out, *effect);
    const std::uint32_t mark = m_endMark.value_or(0);
    out.u32(mark);
    if (mark == 2) {
        for (std::uint16_t entry : m_controllerMap)
            out.u16(entry);
        // The highest block number, not the count: -1 without blocks.
        out.i32(static_cast<std::int32_t>(m_userBlocks.size()) - 1);
        for (const Bytes& block : m_userBlocks) {
            // An empty block is written as a size of 0 alone, so that later blocks keep their
            // numbers.
            if (block.empty())
                out.u32(0);
            else
                out.raw(block);
        }
    }
    return out.take();
}

} // namespace ormel2test
