#pragma once

#include "kivPlugin/CPlugin.h"
#include "platform/vst3/Stream.h"

#include <cstdint>
#include <utility>
#include <vector>

// The host state record that processor and edit controller both write and
// read: the host parameter values, then length-prefixed blocks with the
// instance's 'chnk' chunk, its 'midi' chunk, the editor's saved state and
// one block per data id of the DSP. Little-endian, no padding.
//
// A reader takes the whole record in before it applies anything: a count or
// length that the stream cannot back (negative, cut short, larger than what
// is there) refuses the record with nothing applied, so a corrupt state
// never replaces the current one half-way. Memory grows only with the bytes
// the stream really delivers. A record that simply ends after a block
// boundary (older writers, an empty stream) skips the missing blocks.
class PluginStateChunk {
public:
    // What a record is written from and applied to; any of them may be null.
    struct Parties {
        kivPlugin::CPlugin* instance = nullptr;
        kivPlugin::IDSPInterface* dsp = nullptr;
        kivPlugin::IShellGUIInterface* editor = nullptr;
    };

    // The readers differ in the offset behind a "VstW" header, in the 'sess'
    // message and in what they do with the editor block.
    enum class Reader { Processor, Controller };

    // The first int32 of states stored by VST2 wrappers and of VST2 preset files.
    static constexpr std::int32_t kWrapperMagic = 0x57747356; // "VstW"
    static constexpr std::int32_t kPresetMagic = 0x4B6E6343; // "CcnK"
    static constexpr std::int64_t kProcessorWrapperOffset = 192;
    static constexpr std::int64_t kControllerWrapperOffset = 64;
    // Behind "CcnK" the count is at 76; the preset header before it is ignored.
    static constexpr std::int64_t kPresetCountOffset = 76;
    // A DSP that lists more data ids than this is not believed.
    static constexpr int kMaxDataIds = 256;

    // The record as read from a stream.
    struct Contents {
        std::vector<float> values;
        std::vector<char> pluginChunk;
        std::vector<char> midiChunk;
        std::vector<char> editorState;
        // One per data id in list order; empty when the record has no block.
        std::vector<std::pair<std::uint32_t, std::vector<char>>> dataBlocks;
    };

    // kResultOk, kInvalidArgument without a stream, kResultFalse when the
    // stream refuses bytes.
    static vst3::tresult write(vst3::IBStream* stream, const Parties& parties);

    // A record equal to the instance's last restore, with nothing rendered or
    // idled since, is not applied again (hosts restore through both sides);
    // either way the instance then settles its loads.
    //
    // The processor's restore: 'sess' to the DSP, the blocks, the values,
    // then 'plfi' to the instance; the editor block goes to the editor with
    // isPreset. A refused record still gets 'sess' and 'plfi' and answers
    // kResultFalse.
    static vst3::tresult readForProcessor(vst3::IBStream* stream, const Parties& parties, bool isPreset);
    // The controller's restore: as the processor's without 'sess', and the
    // editor block is dropped.
    static vst3::tresult readForController(vst3::IBStream* stream, const Parties& parties);

    // Reads a record without applying it; dataIds are the ids whose blocks
    // follow the editor block. False for a record that must be refused.
    static bool parse(
        vst3::IBStream* stream, Reader reader, const std::vector<std::uint32_t>& dataIds, Contents& contents);

    // Equal for records that would apply the same values and blocks.
    static std::uint64_t digestOf(const Contents& contents);

    // The DSP's data ids up to the first 0 (at most kMaxDataIds).
    static std::vector<std::uint32_t> dataIdsOf(kivPlugin::IDSPInterface* dsp);

private:
    static vst3::tresult read(vst3::IBStream* stream, const Parties& parties, Reader reader, bool isPreset);
    static void apply(const Contents& contents, const Parties& parties, Reader reader, bool isPreset);
    static void restoreEditor(const Contents& contents, const Parties& parties, bool isPreset);
};
