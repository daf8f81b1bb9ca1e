/*
 * Forwards MIDI in both directions between its caller and the DSP given at construction, and takes
 * the MIDI input id so that it can be found in the table's place. With a null DSP, incoming
 * messages answer false.
 */
#include "kivPlugin/PassThroughMidiInput.h"

#include "kivPlugin/InterfaceIds.h"

PassThroughMidiInput::PassThroughMidiInput(kivPlugin::IDSPInterface* dsp) : m_dsp(dsp)
{
    setId(kivPlugin::kMidiInputId);
}

PassThroughMidiInput::~PassThroughMidiInput() = default;

bool PassThroughMidiInput::receiveMidi(const MidiMessage* message, int frameOffset, bool fromHost)
{
    return m_dsp ? m_dsp->receiveMidi(message, frameOffset, fromHost) : false;
}

bool PassThroughMidiInput::midiEvent(const MidiMessage* message)
{
    return m_dsp ? m_dsp->midiEvent(message) : false;
}

const MidiMessage* PassThroughMidiInput::getMidiOutput(int index, int frames, int* offset, int* size)
{
    if (m_dsp)
        return m_dsp->getMidiOutput(index, frames, offset, size);
    // Without a DSP, the interface's own default supplies the answer.
    return IMIDIInterface::getMidiOutput(index, frames, offset, size);
}
