#pragma once

#include "kiv/Component.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "parameters/kzDSP.h"
#include "parameters/kzObserver.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <vector>

class Dispatcher;

// What the plug-in instance hands out as its DSP interface (id 1002): it
// stands in front of the root DSP it owns and passes every DSP, data and MIDI
// call on, and it turns the editor's knob gestures into host automation
// (begin, perform and end edits for the parameter's host index). It also
// keeps the automation state of every host parameter for the editor's lights.
//
// The host-visible parameters are the root DSP's; this instrument adds no
// parameters of its own, so every index at or above the root DSP's host
// count stands for nothing.
//
// Threads: process, setParameter, receiveMidi and midiEvent come from the
// audio thread and only forward; the slots, setData, idle, flushPending and
// the automation states belong to the user-interface thread.
class Router : public QObject,
               public kzObserver,
               public kiv::CInterfaceComponent,
               public kivPlugin::IDSPInterface,
               public kivPlugin::IAutomationStates,
               public kivPlugin::IHostParameterMap,
               public kivPlugin::IParameterResend {
    Q_OBJECT

public:
    using kivPlugin::IAutomationStates::kMaxAutomationStates;

    Router();
    // Releases the root DSP.
    ~Router() override;

    // Takes ownership; a previous root DSP is released first.
    void setRootDsp(kivPlugin::IDSPInterface* dsp);
    kivPlugin::IDSPInterface* rootDsp() const { return m_root; }
    void setAutomation(kivPlugin::IAutomationInterface* automation) { m_automation = automation; }
    kivPlugin::IAutomationInterface* automation() const { return m_automation; }
    // The editor gives its Dispatcher and takes it back (null) before it goes.
    void setDispatcher(Dispatcher* dispatcher) { m_dispatcher = dispatcher; }
    Dispatcher* dispatcher() const { return m_dispatcher; }
    // Where the Router reports its own parameter changes; the instrument
    // attaches none. Not owned.
    void setParentInterface(kivPlugin::IDSPParentInterface* parent) { m_parent = parent; }
    kivPlugin::IDSPParentInterface* parentInterface() const { return m_parent; }

    // The host index of a parameter: its index when it is a host-visible
    // parameter of the root DSP, else -1.
    int hostIndexOf(const kzDSP::kzParameter& parameter);
    int hostIndexOfParameter(kivPlugin::IDSPInterface* dsp, long index) override;

    // Stores the state of host index h and shows it on the widgets bound to
    // that parameter. A negative h, or one at or above kMaxAutomationStates,
    // is refused.
    void setAutomationState(int hostIndex, int state) override;
    // The stored state of h; -1 when unknown or beyond the list.
    int automationState(int hostIndex) const;
    int automationStateCount() const { return static_cast<int>(m_automationStates.size()); }
    // Grows the state list to count entries (new ones -1); never shrinks it.
    void growAutomationStates(int count);

    // Reports every host-visible parameter's value to the parent; nothing
    // without a parent.
    void resendAllParameters() override;

    // Parent interface.
    // 'elck' locks (first byte 1) or unlocks the editor's notifications and
    // answers false; every other id goes to the root DSP.
    bool setData(std::uint32_t id, const void* data, int size) override;
    const void* getData(std::uint32_t id, int* size) override;
    std::uint32_t getDataId(int n) override;
    void parameterChanged(kivPlugin::IDSPInterface* dsp, long index, float value) override;
    void notifyParameter(kivPlugin::IDSPInterface* dsp, long index) override;

    // DSP interface.
    void release() override;
    void setStreamInfo(kivPlugin::IStreamInfoInterface* info) override;
    void updateTimeInfo(std::uint32_t flags, double positionJump) override;
    void process(float** in, float** out, int frames, std::uint32_t* flags, int offset) override;
    std::intptr_t reservedQuery1() override;
    std::intptr_t reservedQuery2() override;
    int getParameterCount(bool all) override;
    // Indices outside the root DSP's host-visible ones: set does nothing,
    // get answers 0, info null, no offset, automatable true.
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    const kzParameterDescriptor* getParameterInfo(int index) override;
    float getParameterOffset(int index, int* valid) override;
    bool isParameterAutomatable(int index) override;

    // MIDI interface.
    bool receiveMidi(const MidiMessage* message, int frameOffset, bool fromHost) override;
    bool midiEvent(const MidiMessage* message) override;
    // Runs the root DSP's idle.
    void idle() override;

    // Observer side: passes a report-to-parent of a host parameter on to the
    // parent (not while the stream info is being handed on).
    void notify(kzDSP* source, int event, int index, float value, void* data, int extra) override;
    // Runs the root DSP's idle, which delivers its held-back reports. A flush
    // that comes back into the Router while one runs is ignored.
    void flushPending() override;

public Q_SLOTS:
    // The editor's Dispatcher reports a knob gesture: begin, value, end.
    void touchParameter(kivPlugin::IDSPInterface* dsp, long parameterIndex);
    void editParameter(kivPlugin::IDSPInterface* dsp, long parameterIndex, float value);
    void releaseParameter(kivPlugin::IDSPInterface* dsp, long parameterIndex);
    void activateCompareLight();
    void resendAutomationState(kivPlugin::IDSPInterface* dsp, long parameterIndex);
    void resetAutomationLightsFromCache();
    void onSomeValueChanged(kivPlugin::IDSPInterface* dsp, long index);

private:
    enum class Edit { Begin, Perform, End };

    void routeEdit(Edit edit, kivPlugin::IDSPInterface* dsp, long index, float value);
    int hostParameterCount();
    bool isHostParameter(int index);
    void setNotificationLock(const void* data, int size);
    void reportCompareLight();

    Dispatcher* m_dispatcher = nullptr;
    kivPlugin::IAutomationInterface* m_automation = nullptr;
    kivPlugin::IDSPInterface* m_root = nullptr;
    kivPlugin::IDSPParentInterface* m_parent = nullptr;
    std::vector<std::int32_t> m_automationStates;
    // Set only while the stream info is handed on; read by reports from any thread.
    std::atomic<bool> m_mute{false};
    bool m_flushing = false;
    // The pair last given to onSomeValueChanged and its host index.
    kivPlugin::IDSPInterface* m_lastDsp = nullptr;
    long m_lastIndex = 0;
    int m_lastHostIndex = -1;
};
