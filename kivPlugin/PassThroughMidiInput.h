#pragma once

#include "kiv/Component.h"
#include "kivPlugin/Interfaces.h"

#include <QObject>

// Stand-in for the MIDI controller assignment table (id 3) until it is
// built: every message goes to the root DSP unchanged. It holds no
// assignments and keeps no program change, so it never emits programChange.
// The audio thread calls receiveMidi and midiEvent.
class PassThroughMidiInput : public QObject, public kivPlugin::IMIDIInterface, public kiv::CInterfaceComponent {
    Q_OBJECT

public:
    // dsp is the root DSP, not owned; may be null.
    explicit PassThroughMidiInput(kivPlugin::IDSPInterface* dsp);
    ~PassThroughMidiInput() override;

    bool receiveMidi(const MidiMessage* message, int frameOffset, bool fromHost) override;
    bool midiEvent(const MidiMessage* message) override;
    void idle() override {}
    const MidiMessage* getMidiOutput(int index, int frames, int* offset, int* size) override;

    kivPlugin::IDSPInterface* dsp() const { return m_dsp; }

Q_SIGNALS:
    void programChange(int index);

private:
    kivPlugin::IDSPInterface* const m_dsp;
};
