#pragma once

#include "tools/common/ContentWriter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Patch records (the data of patch bank items and of preset chunks).
namespace ormel2test {

// Element types (element parameter 1).
enum ElementKind : int {
    kElementEffect = 0,
    kElementDrawbar = 1,
    kElementSample = 2,
    kElementWavetable = 3,
    kElementFm = 4,
    kElementAnalog = 5,
    kElementModel = 6,
};

// The normalised value that selects choice c of n stored choices (read back
// as trunc(v * (n - 0.1))); item and bank numbers have n = 129.
float choiceValue(int choice, int count);
constexpr int kNumberChoices = 129;

// One element: its name and 256 normalised parameters, starting from the
// values a new element has.
struct ElementRecord {
    ElementRecord(std::string name, int kind);

    ElementRecord& set(int index, float value);
    ElementRecord& choice(int index, int value, int count);
    // Parameters 18 and 19 (bank and item of the element's content item).
    ElementRecord& item(int bank, int item);

    std::string name;
    std::array<float, 256> params;
};

class PatchRecord {
public:
    static constexpr std::uint32_t kMagic = 0x53537453; // "StSS"
    static constexpr std::int32_t kVersion = 210000000;
    static constexpr std::size_t kHeaderSize = 1568;
    static constexpr std::size_t kElementRecordSize = 1056;

    // The patch parameters start from the values a new part engine has.
    explicit PatchRecord(std::string name);

    PatchRecord& set(int index, float value);
    PatchRecord& choice(int index, int value, int count);
    const std::string& name() const { return m_texts[10]; }
    float param(int index) const { return m_params.at(static_cast<std::size_t>(index)); }

    // Sound elements 1..n in patch order (at most 64); answers the new one.
    ElementRecord& addElement(std::string name, int kind);
    // Effect slot 65..68: flag 1 the part's own effect, 2 a global effect.
    ElementRecord& setEffectSlot(int slot, int flag, std::string name);

    PatchRecord& setIdentifier(std::uint32_t id);
    // Texts by the part's text numbers: -10 comment, -9 text field A, -8 text
    // field D, -7 text field C, -6 to -1 the names of edit knobs 1 to 6, 0 the
    // patch name.
    PatchRecord& setText(int number, std::string text);
    // Any of these makes the record end with mark 2 and its tail.
    PatchRecord& setControllerMap(const std::array<std::uint16_t, 128>& map);
    PatchRecord& setUserBlock(int number, Bytes block);
    // For tests of the loader: other magics, versions and end marks.
    PatchRecord& setMagic(std::uint32_t magic);
    PatchRecord& setVersion(std::int32_t version);
    PatchRecord& setEndMark(std::uint32_t mark);

    Bytes bytes() const;

private:
    std::uint32_t m_magic = kMagic;
    std::int32_t m_version = kVersion;
    std::uint32_t m_identifier = 0;
    // By text number + 10.
    std::array<std::string, 11> m_texts;
    std::array<float, 256> m_params;
    std::vector<ElementRecord> m_elements;
    std::array<std::optional<ElementRecord>, 4> m_effects;
    std::array<std::uint8_t, 4> m_effectFlags{};
    std::optional<std::uint32_t> m_endMark;
    std::array<std::uint16_t, 128> m_controllerMap;
    std::vector<Bytes> m_userBlocks;
};

} // namespace ormel2test
