#pragma once

#include "kiv/FourCC.h"

#include <cstdint>

// The data ids and chunk ids through which the host bindings, the plug-in
// instance, the root DSP and the editor exchange what is not a parameter.
namespace kivPlugin {

// The root DSP's setup record: read, and written by the instance's own calls.
constexpr std::uint32_t kSetupChunkId = kiv::fourCC("chnk");
// A setup record that a host's state restore brings.
constexpr std::uint32_t kSetupRestoreId = kiv::fourCC("chna");
// A setup record only checked against the reader's version.
constexpr std::uint32_t kSetupCheckId = kiv::fourCC("chck");
// The MIDI controller assignments.
constexpr std::uint32_t kMidiChunkId = kiv::fourCC("midi");
// A host state restore begins and ends.
constexpr std::uint32_t kSessionId = kiv::fourCC("sess");
constexpr std::uint32_t kRestoreEndId = kiv::fourCC("plfi");
// The latency the DSP side reports.
constexpr std::uint32_t kLatencyId = kiv::fourCC("ltcy");
// The current preset's path, by code and by number; its name (the part of the
// path after its last '/').
constexpr std::uint32_t kPresetPathCode = kiv::fourCC("prst");
constexpr std::uint32_t kPresetPathId = 3001;
constexpr std::uint32_t kPresetNameId = 3000;
// The preset list's display id, asked of the notification factory after the
// path for the controller's display widget.
constexpr std::uint32_t kPresetListId = 3002;
// The setup record's version tag ("GDL1").
constexpr std::uint32_t kSetupTypeId = kiv::fourCC("type");
// Locks (1) and unlocks (0) the editor's notifications while values arrive.
constexpr std::uint32_t kNotificationLockId = kiv::fourCC("elck");
// The content folder the host binding hands the DSP side.
constexpr std::uint32_t kContentPathId = kiv::fourCC("path");
// An output channel the host announces: channel number and 1.
constexpr std::uint32_t kAuxOutputId = kiv::fourCC("auxo");
// The effect preset of FX1 or FX2 changed.
constexpr std::uint32_t kFx1ChangedId = kiv::fourCC("fx1c");
constexpr std::uint32_t kFx2ChangedId = kiv::fourCC("fx2c");

} // namespace kivPlugin
