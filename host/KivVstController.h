#pragma once

#include "platform/vst3/EditController.h"
#include "platform/vst3/FObject.h"

#include <cstdint>

namespace kivPlugin {
class CPlugin;
} // namespace kivPlugin

class KivVstProcess;

// The instrument's VST3 edit controller. It shares the plug-in instance of
// its processor: the one whose key arrived through the connection point,
// else the instance registered under its host context. Nothing is cached:
// each call looks the processor up, so nothing dangles once it is gone.
class KivVstController : public vst3::EditControllerEx1 {
public:
    // The factory's creator: a new controller's IEditController.
    static vst3::FUnknown* createInstance(void* context = nullptr);

    KivVstController();

    // Finds the instance: the paired processor's, else the context's, else
    // that of the most recent processor's context; registers under the
    // context it chose. kResultFalse when no instance is there yet: the call
    // is repeated when the processor initialises or pairs. A repeated call
    // refreshes the registration and answers kResultFalse, as the base does.
    // Whatever the controller builds from the instance (parameters, units,
    // the program list) belongs after the base's initialize has succeeded.
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;
    // Takes the pairing message of a processor; anything else goes to the base.
    vst3::tresult notify(vst3::IMessage* message) override;

    // The context under which the controller found its instance.
    vst3::FUnknown* chosenContext() const { return m_chosenContext; }
    // The paired processor while it lives, else the newest one initialised
    // under the chosen context; null when there is none.
    KivVstProcess* processor() const;
    kivPlugin::CPlugin* instance() const;
    bool isPaired() const { return m_processorKey != 0; }

protected:
    ~KivVstController() override;

private:
    void unpair();

    vst3::FUnknown* m_chosenContext = nullptr;
    // The context of an initialize that found no instance.
    vst3::IPtr<vst3::FUnknown> m_pendingContext;
    std::uint64_t m_processorKey = 0;
};
