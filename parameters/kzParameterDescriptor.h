#pragma once

#include <cstdint>

class kzParameterType;

// One row of a parameter table; a table is an array of rows indexed by
// parameter index. Rows are constant data.
struct kzParameterDescriptor {
    enum Flags : std::int32_t {
        kNotAutomatable = 1,
        // Carried by the Mute and Solo rows and some master rows; nothing reads it.
        kReservedFlag = 2,
    };

    // The row's parameter index, or a four-character code for the static rows.
    std::int32_t id;
    // Key by which the parameter is found by name; null: no key, no handle.
    const char* key;
    // The engine parameter behind the row, -1 for none.
    std::int32_t engineNumber;
    // Normalised 0..1.
    float defaultValue;
    // Display name; hosts use at most its first 64 characters as the title.
    const char* name;
    // Converts the normalised value to a display text and back; may be null.
    const kzParameterType* type;
    // Longer descriptive text; may be null.
    const char* description;
    std::int32_t flags;
    // Hosts use 7 characters of it; null: the name is used.
    const char* shortName;

    bool isAutomatable() const { return (flags & kNotAutomatable) == 0; }

    // The rows answered for the pseudo-indices 'mute' and 'solo'.
    static const kzParameterDescriptor Mute;
    static const kzParameterDescriptor Solo;
};

// The On/Off type object of the Mute and Solo rows; lives for the whole process.
const kzParameterType* kzSharedOnOffType();
