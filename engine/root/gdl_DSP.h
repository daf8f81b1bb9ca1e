#pragma once

#include "dsp/DcBlocker.h"
#include "engine/root/gdl_LoadWorker.h"
#include "engine/root/gdl_ParameterTable.h"
#include "engine/root/gdl_RootState.h"
#include "engine/root/gdl_Routing.h"
#include "engine/util/KZStrataRing.h"
#include "kiv/Component.h"
#include "kiv/MidiMessage.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "kivPlugin/contracts/IMidiAssignments.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "parameters/kzDSP.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class KZStrata;
class KZStrataContent;

// The instrument's root DSP: one per plug-in instance. It owns the content
// index, the four part engines (A-D) and the master engine with the two send
// buses, keeps the master parameter table, routes MIDI to the parts and
// renders each block: the parts cut at their arpeggiator events, the master
// mix, a DC blocker on both outputs, a last guard that lets no sample out
// that is not finite, and the output peaks for the meters.
//
// Threads: process, updateTimeInfo and midiEvent on the host's audio thread
// (they allocate nothing and take no lock); construction, idle and
// setStreamInfo on the user-interface thread (setStreamInfo while the audio
// thread is not processing); setParameter on whichever thread the host or
// editor uses; getParameterInfo on the user-interface thread. The routing
// state that other threads write (channels, key ranges, the all-sound-off
// mask, the learn target) is gdl_Routing's atomic words.
//
// What a row does when set, the setup record and the data ids are the root
// state's (gdl_RootState), which works on this object's state through a
// gdl_Root of references: the row values, the table, the engines, the
// content, the routing state and meters, the assignment table. Rows whose effect loads a patch, a preset or a phrase
// (they read the archive and allocate) may be set on the audio thread by the host or a controller assignment: their
// values are stored at once and their effect is queued for the next idle tick. Engine messages the root state sends
// outside the audio thread reach the parts at the start of the next block.
class gdl_DSP : public kiv::CInterfaceComponent,
                public kzDSP,
                public kivPlugin::IRootAssignments,
                public kivPlugin::IRootContent,
                public kivPlugin::IRootPatchBanks,
                public kivPlugin::IRootEditLinks,
                private gdl_LoadWorker::Client {
public:
    static constexpr int kPartCount = gdl_ParameterTable::kPartCount;
    // Arpeggiator events one part may receive per rendered piece: an
    // arpeggiator that keeps answering events without moving on cannot hold
    // the audio thread.
    static constexpr int kMaxArpeggiatorEvents = 256;
    // Bytes of a scale/octave tuning message before its data.
    static constexpr int kTuningHeaderSize = 8;

    // The parent counts only when it is a kzDSP_Parent, the stream info only
    // when it is a kzStreamInfo; either may be null.
    gdl_DSP(kivPlugin::IDSPParentInterface* parent, kivPlugin::IStreamInfoInterface* streamInfo);
    ~gdl_DSP() override;

    // ---- Controller assignments ----

    // Refuses (false) an assignment to a part's row when that part listens on
    // another channel; otherwise the parts on the same channel follow an edit
    // row, and the answer is true (the assignment table then sets and reports
    // the row).
    bool applyAssignment(int channel, const kivPlugin::AssignedParameter* assignment, float value) override;
    void addDefaultAssignments(kivPlugin::IMidiAssignments* table) override;
    void setAssignments(kivPlugin::IMidiAssignments* table) override;
    kivPlugin::IMidiAssignments* assignments() const { return m_assignments; }

    void setAutomation(kivPlugin::IAutomationInterface* automation) { m_automation = automation; }
    kivPlugin::IAutomationInterface* automation() const { return m_automation; }

    // ---- Stream, time and audio ----

    void setStreamInfo(kivPlugin::IStreamInfoInterface* info) override;
    // Prepares the mix buffers and the engines for the kept info's rate and
    // maximum block; clears meters and the DC blocker.
    bool streamInfoChanged(kzStreamInfo* info) override;
    void updateTimeInfo(std::uint32_t flags, double positionJump) override;
    // Renders frames into out[0] and out[1] from offset (the inputs are not
    // read). Before a stream info has prepared the engines it writes silence;
    // a block longer than the prepared maximum is rendered in pieces.
    void process(float** in, float** out, int frames, std::uint32_t* flags, int offset) override;

    // ---- Parameters ----

    // The row's value and effect; rows that load wait for idle (above).
    void setParameter(int index, float value) override;
    // Refreshes the row's live fields (edit-knob defaults from the mirrors,
    // depth-row types, live texts) before answering it. User-interface
    // thread: it writes the rows it answers, a copy of the table that nothing
    // on the audio thread reads.
    const kzParameterDescriptor* getParameterInfo(int index) override;
    // A change the root DSP makes itself: a new value goes to the parent,
    // which sets it back through setParameter; an unchanged value, or one
    // without a parent, is set here.
    using kzDSP::parameterChanged;
    void parameterChanged(float value, int index);
    // Edits of a part's edit row that the parts on the same channel follow.
    void linkEditToSameChannel(int row, float value) override { m_state->linkEditToSameChannel(row, value); }

    // ---- Setup record, data ids and loading (user-interface thread) ----

    // Reading or restoring the setup record first carries out the loads that
    // wait for idle: the record then holds every selection made before it,
    // and no earlier selection lands after a restore.
    bool setData(std::uint32_t id, const void* data, int size) override;
    const void* getData(std::uint32_t id, int* size) override;
    std::uint32_t getDataId(int n) override { return m_state->getDataId(n); }
    void loadPart(int part, int bank, int item) { m_state->loadPart(part, bank, item); }
    void loadFX(int bus, int preset) { m_state->loadFX(bus, preset); }
    void changePart(int part, bool forward) override { m_state->changePart(part, forward); }
    // The patch banks of the content, for the part-load menu.
    bool patchBank(int bank, std::string* name, int* itemCount) override;
    std::string patchName(int bank, int item) override;
    gdl_RootState& rootState() { return *m_state; }
    // Loads, and controller edits the parts deferred, waiting for idle (any thread).
    bool loadsPending() const;

    // ---- MIDI ----

    // Routes one message (treated as four bytes: a system-exclusive message
    // needs the sized form).
    bool midiEvent(const MidiMessage* message) override;
    // Routes a message of size bytes; only a system-exclusive message reads
    // beyond the first four.
    bool midiEvent(const MidiMessage* message, int size);
    // A scale/octave tuning message of size bytes (from the 0xF0); a message
    // too short for its form is ignored.
    void applyScaleTuning(const std::uint8_t* message, int size);

    // ---- Idle and loading ----

    // Load work is serialised between the idle tick, the calls that restore
    // or read the setup record, settle and the loader thread.
    void idle() override;
    bool openContent(const char* path, const char* listingPath) override;
    void settle() override;
    void startLoadWorker() override;
    // Any thread, lock-free: queued row loads or content requests no
    // scheduler pass has handled yet.
    bool loadWorkPending() const override;
    bool loadWorkerRunning() const { return m_loadWorker.running(); }

    // ---- State the parameter laws, the setup record and part loading use ----

    KZStrataContent& content() { return *m_content; }
    KZStrataContent* contentIndex() { return m_content.get(); }
    // The name lists, the effect presets and phrases and the browse list from
    // the open content; part A gets its first patch, and patch selections a
    // restored setup made before the content was open load now.
    bool buildContentLists();
    KZStrata& part(int p) { return *m_parts[p & 3]; }
    KZStrata& master() { return *m_master; }
    gdl_ParameterTable& table() { return m_table; }

    // The routing state the audio thread reads: channels, key ranges, the
    // learn target, the edit-knob mirrors, the scale tuning, expression and
    // volume, and what the parts get at the next block.
    gdl_Routing& routing() { return m_routing; }
    const gdl_Routing& routing() const { return m_routing; }
    // MIDI channel 0-15 a part listens on.
    int midiChannel(int part) const { return m_routing.channel(part); }
    void setMidiChannel(int part, int channel) { m_routing.setChannel(part, channel); }
    // Key range of a part, 0-127 each.
    int lowKey(int part) const { return m_routing.lowKey(part); }
    int highKey(int part) const { return m_routing.highKey(part); }
    void setKeyRange(int part, int low, int high);
    // The part gets an all-sound-off at the start of the next block.
    void requestAllSoundOff(int part) { m_routing.requestAllSoundOff(part); }
    // The row that the next note-on reports (the note / 127); 0 for none.
    int keyRangeLearnTarget() const { return m_routing.keyRangeLearnTarget(); }
    void setKeyRangeLearnTarget(int row) { m_routing.setKeyRangeLearnTarget(row); }
    // A part's edit knob as stored in its loaded patch: the knob row's default.
    float editKnobMirror(int part, int knob) const { return m_routing.editKnobMirror(part, knob); }
    void setEditKnobMirror(int part, int knob, float value) { m_routing.setEditKnobMirror(part, knob, value); }
    // Given to a part again after every patch load.
    float tuning(int pitchClass) const { return m_routing.tuning(pitchClass); }
    int expression() const { return m_routing.expression(); }
    int volume() const { return m_routing.volume(); }
    int rpn() const { return m_rpn; }

    // Output meters: the largest absolute output sample since the last take.
    float takeOutputPeak(int channel) { return m_meters.peak[channel & 1].exchange(0.0f, std::memory_order_relaxed); }
    int meterIdleCounter() const { return m_meters.idleCount.load(std::memory_order_relaxed); }
    void resetMeterIdleCounter() { m_meters.idleCount.store(0, std::memory_order_relaxed); }
    float dcState(int channel) const { return m_dc[channel & 1].state(); }
    // Output samples that were not finite and went out as 0, since
    // construction (any thread); idle logs each new count.
    std::uint32_t silencedOutputSamples() const { return m_silencedSamples.load(std::memory_order_relaxed); }
    float dcCoefficient() const { return m_dc[0].coefficient(); }
    // Frames the engines were prepared for; 0 before a stream info.
    int preparedBlock() const { return m_preparedBlock.load(std::memory_order_relaxed); }

protected:
    // The part engine's calls of the block loop (audio thread); tests stand
    // other engines in.
    //
    // The frames before the part's arpeggiator's next event within frames
    // (the event written to event), or frames when none falls in them.
    virtual int nextArpeggiatorEvent(int part, int frames, double position, MidiMessage* event);
    virtual void renderPart(int part, float** outputs, int frames, double position, int offset);
    // message has its channel nibble cleared.
    virtual void partMidiInput(int part, const MidiMessage& message, bool fromArpeggiator);

private:
    class Rows;
    struct PendingLoad {
        int row;
        float value;
    };
    static constexpr std::size_t kPendingLoadCapacity = 64;
    // Rows that load: four patch rows, paste, drag and drop, two effect presets, four arpeggiator modes.
    static constexpr int kLoadBits = 12;
    // Bounds one settle: far more passes than any real load takes.
    static constexpr int kSettlePasses = 4096;
    static constexpr std::chrono::milliseconds kOfflineLoadWait{5000};
    static constexpr std::chrono::milliseconds kFreewheelLoadWait{500};

    // The bit of a row whose effect waits for idle, or -1.
    static int loadBit(int row);
    // Audio thread, before a block or a message: the queued engine messages,
    // the scale tuning for parts that loaded a patch, then the requested
    // all-sound-offs.
    void deliverPartMessages();
    void runPendingLoads();
    // The loader thread's side (gdl_LoadWorker::Client).
    void serviceLoads() override;
    void serviceIdleWork() override;
    // Load passes until nothing waits, at most passes of them; the caller holds m_loadLock.
    void runLoadPasses(int passes);

    // One piece of at most the prepared block; outputs point at its first frame.
    void renderPiece(float** outputs, int frames, double position);
    void renderPartWithArpeggiator(int part, float** outputs, int frames, double position);
    void finishOutputs(float* left, float* right, int frames);
    void controller(int number, int value);
    void toAllParts(const MidiMessage& message);
    // The live text of a row: the engine's text of (element, index) at value.
    void setLiveText(kzParameterTypeLiveText& text, KZStrata& engine, int element, int index, float value);

    gdl_ParameterTable m_table;
    // The rows getParameterInfo answers, with their live fields.
    std::array<kzParameterDescriptor, gdl_ParameterTable::kRowCount> m_infoRows{};
    std::unique_ptr<Rows> m_rows;
    gdl_Routing m_routing;
    gdl_OutputMeters m_meters;
    std::unique_ptr<gdl_RootState> m_state;
    strata::MpscRing<PendingLoad, kPendingLoadCapacity> m_pendingLoads;
    // Rows whose load found the queue full (by loadBit): idle applies their stored value.
    std::atomic<std::uint32_t> m_lostLoads{0};

    // Declared before the engines, which use it until they are gone.
    std::unique_ptr<KZStrataContent> m_content;
    std::unique_ptr<KZStrata> m_master;
    std::unique_ptr<KZStrata> m_parts[kPartCount];

    kivPlugin::IMidiAssignments* m_assignments = nullptr;
    kivPlugin::IAutomationInterface* m_automation = nullptr;

    std::atomic<int> m_preparedBlock{0};
    std::atomic<int> m_outputChannels{2};
    dsp::DcBlocker m_dc[2];
    std::atomic<std::uint32_t> m_silencedSamples{0};
    // User-interface thread: the count idle logged last.
    std::uint32_t m_silencedLogged = 0;

    std::recursive_mutex m_loadLock;
    // True while load work taken from the queues is being applied.
    std::atomic<bool> m_loadWorkActive{false};
    // Declared after what it services, so that it stops first.
    gdl_LoadWorker m_loadWorker{*this};
    // Audio thread.
    gdl_RenderPace m_pace;

    // Audio thread.
    int m_rpn = 16383;
};
