#pragma once

#include "host/KivVstInterfaces.h"
#include "host/Vst2Wrapper.h"

#include <atomic>

class KivVstProcess;

// The instrument in a VST2 host: the adapter with the instrument's
// capability answers, the vendor-specific calls of two related hosts, the
// host's type from its product name, program changes through the
// controller, and three interfaces that processor and controller find by
// asking their host context (this object).
class KIVVst2Wrapper : public Vst2Wrapper,
                       public IVstHostVendorSpecific,
                       public IVstSetCurrentProgram,
                       public IVstHostType {
public:
    // Until the host's product name was first classified.
    static constexpr vst3::int32 kUnclassified = -1;
    // Answered when no rule names the host.
    static constexpr vst3::int32 kOtherHost = 1;
    static constexpr std::size_t kProgramNameBuffer = 1024;
    // The host's texts are asked into buffers of this size.
    static constexpr std::size_t kHostTextBuffer = 128;

    // The type of a host by its product name: the first rule that matches.
    static vst3::int32 classifyHost(const char* productName);

    vst3::tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    // Asks the host's product name on every call; keeps the first
    // classification.
    vst3::int32 getHostType() override;
    // The program reported to the host, from the instance's program changes.
    void setCurrentProgram(vst3::int32 program) override;
    std::intptr_t hostVendorSpecific(vst3::int32 index, std::intptr_t value, void* ptr, float opt) override;
    const char* getHostVendorString() override;
    const char* getHostProductString() override;

    // Made by the factory from processorCid (null when anything fails); the
    // caller holds the one reference, which effClose gives back.
    static KIVVst2Wrapper* create(vst3::IPluginFactory* factory, const vst3::TUID processorCid, vst2::int32 uniqueId,
        vst2::HostCallback callback);

protected:
    KIVVst2Wrapper(vst3::IAudioProcessor* processor, vst3::IEditController* controller, vst2::HostCallback callback,
        vst2::int32 uniqueId, ClassDescription description);

    vst2::int32 canDo(const char* text) override;
    vst2::intptr vendorSpecific(vst2::int32 index, vst2::intptr value, void* ptr, float opt) override;
    void setProgram(vst2::int32 program) override;
    bool hasEditor() override;
    vst3::tresult restoreComponentState(vst3::IBStream* state, bool isPreset) override;
    bool fillParameterProperties(vst2::int32 index, vst2::VstParameterProperties& properties) override;

private:
    const char* hostString(vst2::int32 opcode);
    vst2::intptr programNameRequest(float program, void* ptr);

    KivVstProcess* m_process = nullptr;
    std::atomic<vst3::int32> m_hostType{kUnclassified};
    char m_programName[kProgramNameBuffer] = {};
    char m_hostText[kHostTextBuffer] = {};
};

// The wrapper for the module's own processor, from the embedded
// configuration read anew; null when it cannot be built.
KIVVst2Wrapper* createVst2PluginFromConfig(vst2::HostCallback callback);

// "2.4.0.82a3f41" -> 0x02040052: up to four dot-separated numbers from the
// top byte down; a part without digits counts 0, a major without digits 1.
vst2::int32 vendorVersionOf(const char* text);
