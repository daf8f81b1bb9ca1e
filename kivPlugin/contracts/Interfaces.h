#pragma once

#include "kiv/Component.h"
#include "kiv/MidiMessage.h"
#include "kivPlugin/contracts/InterfaceIds.h"

#include <cstdint>

struct kzParameterDescriptor;

namespace kivPlugin {

struct AssignedParameter;
class IDSPInterface;
class IMidiAssignments;
class IStreamInfoInterface;

// What a DSP object reaches its parent through, and how data blocks travel
// by four-character id.
class IDSPParentInterface {
public:
    virtual ~IDSPParentInterface() = default;
    virtual bool setData(std::uint32_t id, const void* data, int size) = 0;
    // Owned by the answering object, valid until its next data call; null when none.
    virtual const void* getData(std::uint32_t id, int* size) = 0;
    // The n-th data id the object wants saved; 0 ends the list.
    virtual std::uint32_t getDataId(int n) = 0;
    virtual void parameterChanged(IDSPInterface* dsp, long index, float value) = 0;
    // Nothing in this system raises one.
    virtual void notifyParameter(IDSPInterface* dsp, long index) = 0;
};

class IMIDIInterface {
public:
    virtual ~IMIDIInterface() = default;
    virtual bool receiveMidi(const MidiMessage* message, int frameOffset, bool fromHost) = 0;
    virtual bool midiEvent(const MidiMessage* message) = 0;
    virtual void idle() = 0;
    virtual const MidiMessage* getMidiOutput(int index, int frames, int* offset, int* size)
    {
        (void)index;
        (void)frames;
        (void)offset;
        if (size)
            *size = 0;
        return nullptr;
    }
};

class IDSPInterface : public IDSPParentInterface, public IMIDIInterface {
public:
    enum ProcessFlags : std::uint32_t {
        kClearOutputs = 4, // clear the outputs for the frame count before rendering
    };
    enum TimeInfoFlags : std::uint32_t {
        kTransportStopped = 2,
        kTransportStarted = 4,
        kPositionJumped = 8,
        kTempoChanged = 32,
        kBarLengthChanged = 64,
    };

    // Deletes the object; a DSP first tells its observer that it is going away.
    virtual void release() = 0;
    virtual void setStreamInfo(IStreamInfoInterface* info) = 0;
    virtual void updateTimeInfo(std::uint32_t flags, double positionJump) = 0;
    virtual void process(float** in, float** out, int frames, std::uint32_t* flags, int offset) = 0;
    // Both answer 0 in every implementation (hosts know them as canDo and vendorSpecific).
    virtual std::intptr_t reservedQuery1() { return 0; }
    virtual std::intptr_t reservedQuery2() { return 0; }
    // Host-visible parameters, or all when true.
    virtual int getParameterCount(bool all) = 0;
    virtual void setParameter(int index, float value) = 0;
    virtual float getParameter(int index) = 0;
    // Null when there is no row.
    virtual const kzParameterDescriptor* getParameterInfo(int index) = 0;
    // The offset shown around a knob; *valid is 0 when there is none.
    virtual float getParameterOffset(int index, int* valid) = 0;
    virtual bool isParameterAutomatable(int index) = 0;
    // Host index of a parameter of another DSP; -1 in every implementation here.
    virtual int mapParameterToHost(IDSPInterface* dsp, long index)
    {
        (void)dsp;
        (void)index;
        return -1;
    }
};

// Implemented by the host adapter.
class IAutomationInterface {
public:
    virtual ~IAutomationInterface() = default;
    virtual void beginEdit(long hostIndex) = 0;
    virtual void performEdit(long hostIndex, float value) = 0;
    virtual void endEdit(long hostIndex) = 0;
    virtual bool requestAutomation(long hostIndex)
    {
        (void)hostIndex;
        return false;
    }
    // The host's current program takes the given name.
    virtual void programChanged(const char* name) = 0;
    virtual void programNamesChanged() = 0;
};

class IProgramListInterface {
public:
    virtual ~IProgramListInterface() = default;
    virtual int getProgramCount() = 0;
    virtual bool getProgramName(unsigned int index, char* buffer, unsigned int* size) = 0;
    virtual bool getProgramFullName(unsigned int index, char* buffer, unsigned int* size) = 0;
};

class IProgramChangeInterface {
public:
    virtual ~IProgramChangeInterface() = default;
    virtual void setProgram(unsigned int index) = 0;
    virtual int getProgram() = 0;
};

class IPostInitInterface {
public:
    virtual ~IPostInitInterface() = default;
    virtual bool postInit() = 0;
};

// The host's stream and transport state; setters take their argument by const
// reference.
class IStreamInfoInterface {
public:
    virtual ~IStreamInfoInterface() = default;
    // Answers whether bpm differs from the stored tempo; recomputes the derived values.
    virtual bool setTempo(double bpm) = 0;
    virtual void advance(int frames) = 0;
    virtual float getSampleRate() = 0;
    virtual void setSampleRate(const float& rate) = 0;
    virtual int getMaxBlockSize() = 0;
    virtual void setMaxBlockSize(const int& frames) = 0;
    virtual int getNumInputs() = 0;
    virtual void setNumInputs(const int& count) = 0;
    virtual int getNumOutputs() = 0;
    virtual void setNumOutputs(const int& count) = 0;
    virtual double getSongPosition() = 0;
    virtual void setSongPosition(const double& beats) = 0;
    virtual double getBarOffset() = 0;
    virtual void setBarOffset(const double& beats) = 0;
    virtual double getBarLength() = 0;
    virtual void setBarLength(const double& beats) = 0;
    virtual double getTempo() = 0;
    virtual void storeTempo(const double& bpm) = 0;
    virtual double getBeatsPerSample() = 0;
    virtual void setBeatsPerSample(const double& value) = 0;
    virtual double getSamplesPerBeat() = 0;
    virtual void setSamplesPerBeat(const double& value) = 0;
    virtual bool isPlaying() = 0;
    virtual void setPlaying(const bool& playing) = 0;
    virtual void* getReservedPointer1() = 0;
    virtual void* getReservedPointer2() = 0;
    virtual bool isOffline() = 0;
    virtual void setOffline(const bool& offline) = 0;
};

// The plug-in description the init object answers under id 1004; texts point
// into the init object's fields.
class IShellPluginInfoInterface {
public:
    virtual ~IShellPluginInfoInterface() = default;
    virtual const char* getVendorNames() = 0;
    virtual std::uint32_t getVendorID() = 0;
    virtual const char* getProductNames() = 0;
    virtual std::uint32_t getProductID() = 0;
    virtual std::int32_t getProductVersion() = 0;
    virtual std::int32_t getProductCategory() = 0;
    virtual std::int32_t getInputStemFormat() = 0;
    virtual std::int32_t getOutputStemFormat() = 0;
    virtual std::int32_t getSidechainStemFormat() = 0;
    virtual const char* getAuxOutputNames() = 0;
    virtual std::int32_t getNumMidiChannels() = 0;
    virtual const char* getReservedText() = 0;
    virtual std::int32_t getReservedValue() = 0;
    virtual std::int32_t getFeatures() = 0;
};

// Implemented by the editor (id 1005).
class IShellGUIInterface {
public:
    virtual ~IShellGUIInterface() = default;
    virtual void release() = 0;
    virtual void getSize(std::uint32_t* width, std::uint32_t* height) = 0;
    virtual void reserved1() { }
    virtual void reserved2() { }
    virtual void setHostFlag(int flag) = 0;
    virtual void attach(void* parentWindow, int dx, int dy) = 0;
    virtual void detach() = 0;
    virtual void idle() = 0;
    virtual void setParameter(long index, float value) = 0;
    virtual void setAutomationState(long index, int state) = 0;
    virtual long getParameterAt(int x, int y) = 0;
    virtual void invalidateRect(int left, int top, int right, int bottom) = 0;
    virtual void reserved3() { }
    // Stores a value in the application object (the modifier-key source).
    virtual void setApplicationValue(void* value) = 0;
    virtual bool restoreState(const char* data, long size, bool isPreset) = 0;
    virtual const char* saveState(int* size) = 0;
    virtual void reserved4() { }
    virtual void reserved5() { }
    virtual void reserved6() { }
};

// What the root DSP does for the instance's MIDI controller assignment
// table: it supplies the defaults and decides, per triggered assignment,
// whether it applies on the channel of the message.
class IRootAssignments {
public:
    virtual ~IRootAssignments() = default;
    // Audio thread; false: the assignment is not applied.
    virtual bool applyAssignment(int channel, const AssignedParameter* assignment, float value) = 0;
    // Adds the default assignments to the table (null: nothing).
    virtual void addDefaultAssignments(IMidiAssignments* table) = 0;
    // Keeps the table (not owned) for later changes of its assignments.
    virtual void setAssignments(IMidiAssignments* table) = 0;
};

// What the root DSP offers the controller node that finds and opens the
// content archive. User-interface thread.
class IRootContent {
public:
    virtual ~IRootContent() = default;
    // Opens the content archive at path (UTF-8) and rebuilds the name lists
    // (categories, patches, effect presets, arpeggiator modes) from it; false
    // when it names no archive the content can read. With the content's debug
    // flag set, the listing goes to listingPath.
    virtual bool openContent(const char* path, const char* listingPath) = 0;
    // Carries out every load that waits for the idle tick, now: queued part
    // and preset loads, content data and unloads (user-interface thread).
    virtual void settle() = 0;
    // Lets the instrument's own loader thread carry out loads requested while
    // no idle tick runs (a host without a run loop, a headless export).
    virtual void startLoadWorker() = 0;
};

// The host's automation state of each host parameter, kept by the DSP
// interface for the editor (which shows it on the parameter's widget).
class IAutomationStates {
public:
    // Host indices at or above this are refused: no host parameter of the
    // instrument lies there (its hidden MIDI-controller parameters end below
    // 12100), and the state list must not grow without bound.
    static constexpr int kMaxAutomationStates = 16384;

    virtual ~IAutomationStates() = default;
    virtual void setAutomationState(int hostIndex, int state) = 0;
};

// Asked of the root DSP by the editor; no class of the system offers it.
class IDSPAsyncMidiInterface {
public:
    virtual ~IDSPAsyncMidiInterface() = default;
};

// The base through which the host side hands itself to a new plug-in instance.
class CExternalInterfaceAdapter : public kiv::CInterfaceComponent { };

} // namespace kivPlugin
