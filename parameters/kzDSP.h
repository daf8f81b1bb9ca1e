#pragma once

#include "kiv/Node.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "parameters/kzObserver.h"
#include "parameters/kzParameterDescriptor.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class kzStreamInfo;

// A node that can own child DSP nodes and receive their reports. Its parent
// interface accepts nothing and reports nothing.
class kzDSP_Parent : public kiv::Node, public kivPlugin::IDSPParentInterface {
public:
    explicit kzDSP_Parent(kiv::INode* parent = nullptr);

    bool setData(std::uint32_t id, const void* data, int size) override;
    const void* getData(std::uint32_t id, int* size) override;
    std::uint32_t getDataId(int n) override;
    void parameterChanged(kivPlugin::IDSPInterface* dsp, long index, float value) override;
    void notifyParameter(kivPlugin::IDSPInterface* dsp, long index) override;
};

// The base of every DSP object: a named node, the host-facing DSP and MIDI
// interfaces, and the keeper of a parameter set (a table of rows, one
// normalised value per row, a handle per keyed row) with one owned observer
// that receives every change.
//
// Values are atomic words, written by setParameter on whichever thread calls
// it and read on any thread; setParameter and getParameter allocate nothing
// and take no lock. Every access by index is bounds-checked: indices come from
// hosts and files.
class kzDSP : public kzDSP_Parent, public kivPlugin::IDSPInterface {
public:
    // Names one parameter of one DSP; handed out by the node's attribute lookup.
    class kzParameter : public kiv::INode::IAttribute {
    public:
        kzParameter(kivPlugin::IDSPInterface* owner, std::int32_t parameterIndex)
            : dsp(owner)
            , index(parameterIndex)
        { }

        kivPlugin::IDSPInterface* dsp;
        std::int32_t index;
    };

    kzDSP(kzDSP_Parent* parent, kzStreamInfo* streamInfo);
    ~kzDSP() override;

    // Registers the table; a subclass calls it once, from its own constructor,
    // so that its getParameterInfo override is in force. Values start at the
    // rows' defaults and the keyed rows get handles. The value array is sized
    // by the first registration: a later, larger one is cut to that size.
    void setParameterTable(const kzParameterDescriptor* table, int hostCount, int totalCount);

    // Node side.
    IAttribute* getAttribute(std::string key) override;
    bool hasAttribute(std::string key) override;
    // Keeps a non-null info; answers true.
    virtual bool streamInfoChanged(kzStreamInfo* info);
    // The index of the first row at or after the hint (then from 0) whose key
    // equals key exactly; -1 when none. A linear scan, for occasional use.
    virtual int findParameter(const char* key, int startHint);
    // Every value back to its row's default; nobody is notified.
    virtual void resetToDefaults();
    virtual void childParameterChanged(kzDSP* child, int index, float value);

    // Parent interface: nothing accepted, nothing to save.
    bool setData(std::uint32_t id, const void* data, int size) override;
    const void* getData(std::uint32_t id, int* size) override;
    std::uint32_t getDataId(int n) override;
    // Passes a report of a child kzDSP to childParameterChanged.
    void parameterChanged(kivPlugin::IDSPInterface* child, long index, float value) override;
    void notifyParameter(kivPlugin::IDSPInterface* dsp, long index) override;

    // DSP interface.
    // Tells the observer (event 0), then deletes the object.
    void release() override;
    // A stream info of another kind counts as null.
    void setStreamInfo(kivPlugin::IStreamInfoInterface* info) override;
    void updateTimeInfo(std::uint32_t flags, double positionJump) override;
    // Only honours kClearOutputs: clears that flag and zeroes the frames.
    void process(float** in, float** out, int frames, std::uint32_t* flags, int offset) override;
    int getParameterCount(bool all) override;
    // Ignored outside 0..total-1; otherwise stored as given and reported as event 1.
    void setParameter(int index, float value) override;
    // 0 outside 0..total-1.
    float getParameter(int index) override;
    // Null without a table or outside 0..total-1.
    const kzParameterDescriptor* getParameterInfo(int index) override;
    float getParameterOffset(int index, int* valid) override;
    bool isParameterAutomatable(int index) override;

    // MIDI interface.
    bool receiveMidi(const MidiMessage* message, int frameOffset, bool fromHost) override;
    bool midiEvent(const MidiMessage* message) override;
    // Delivers the observer's held-back reports; the user-interface thread's idle tick.
    void idle() override;

    kzDSP_Parent* getParentDsp() const { return m_parentDsp; }
    kzStreamInfo* streamInfo() const { return m_streamInfo.load(std::memory_order_acquire); }
    const kzParameterDescriptor* parameterTable() const { return m_table; }

    kzObserver* observer() const { return m_observer.load(std::memory_order_acquire); }
    // Installs the DSP's one observer, owned from then on; false (and the
    // caller keeps it) when one is installed already.
    bool installObserver(kzObserver* observer);

    // Upper bound of the output channels that process clears.
    static constexpr int kMaxOutputs = 6;

protected:
    // Stores a value as setParameter does, without telling the observer: for
    // a subclass that tells it once the value's effect is done.
    void storeParameter(int index, float value);
    // Reports one event to the observer, when one is installed.
    void notifyObserver(int event, int index, float value, void* data = nullptr, int extra = 0);
    // Zeroes frames samples from offset in each output channel the stream info announces.
    void clearOutputs(float** out, int frames, int offset);

private:
    kzDSP_Parent* m_parentDsp;
    std::atomic<kzStreamInfo*> m_streamInfo{nullptr};
    std::unique_ptr<std::atomic<float>[]> m_values;
    int m_valueCapacity = 0;
    const kzParameterDescriptor* m_table = nullptr;
    int m_hostCount = 0;
    int m_totalCount = 0;
    std::map<std::string, std::unique_ptr<kzParameter>> m_names;
    std::atomic<kzObserver*> m_observer{nullptr};
};
