#pragma once

#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContentTypes.h"
#include "engine/content/KZStrataDisposeQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class KZStrataFile;

// The index of the content archive and the context every engine object of
// one root DSP shares: banks by kind and number, item data handed out with use
// counts and loaded or freed on the user-interface thread, the dispose queue,
// the renderer's mix buffers and the master output gain.
//
// Threads: open, manageMemory, writeListing and the destructor run on the
// user-interface thread. requestLoad, requestUnload, queueDispose, findZone,
// getSample and getBank may run on any thread; they take no lock and do not
// allocate (queueDispose: unless over a thousand entries wait).
class KZStrataContent {
public:
    static constexpr int kBankCount = 128;
    static constexpr int kUserBankCount = 16384;
    static constexpr int kMixBufferCount = 10;
    static constexpr int kMixScratchSize = 64;
    static constexpr int kGlobalTableCount = 16;

    KZStrataContent();
    virtual ~KZStrataContent();
    KZStrataContent(const KZStrataContent&) = delete;
    KZStrataContent& operator=(const KZStrataContent&) = delete;

    // The zone of the keymap zones that key and velocity play: "uroq" in the
    // first zone selects range mode, else the zones are sorted by their range
    // word. zones is a keymap the content loaded (or a zone within one): its
    // final zone ends every walk. bank and item are not used.
    virtual const KZStrataZone* findZone(int bank, int item, int key, int velocity, const KZStrataZone* zones) const;
    // Loaded data of sample index of that bank; null for index 0, an index past
    // the table, a missing bank or a sample not loaded (yet). size, when
    // given, receives the byte count of the data (0 with null): the bound
    // that readers of the sample keep to.
    virtual std::uint8_t* getSample(int type, int bank, int index, std::uint32_t* size = nullptr) const;

    // Reads the archive's directory and adds its banks to the empty slots.
    // Takes ownership of file in every case; a file stays open while any bank
    // read from it exists.
    bool open(KZStrataFile* file);

    // Every bank the index holds, in the order the archives listed them.
    const std::vector<KZStrataBank*>& banks() const { return m_added; }
    // Null unless 1 <= type <= 7 and 0 <= bank < 128: user-sample slots are
    // addressed up to 16384 (requestLoad), but no bank stands above 127.
    KZStrataBank* getBank(int bank, int type) const;
    // The item's name, or an empty text. Always terminated.
    void getItemName(int type, int bank, int item, char* out, std::size_t size) const;

    // Takes a use count on the item and answers where its data appears once
    // the scheduler has loaded it (null data: not loaded yet). For type 7 the
    // bank slot is bank + 128 * item and the item index 0.
    KZStrataDataSlot* requestLoad(int type, int bank, int item, bool variant);
    // The data slot requestLoad answers for the packed id (type, variant,
    // bank, item), without taking a count; null when it names nothing.
    KZStrataDataSlot* itemSlot(KZStrataItemId id) const;
    // Bytes of the data itemSlot(id) holds, 0 while none is loaded: the bound
    // that readers of the item keep to.
    std::uint32_t itemSize(KZStrataItemId id) const;
    // Gives the count back; tunings (type 4) are never released.
    void requestUnload(int type, int bank, int item, bool variant);

    // Frees block (std::free) and deletes object once the audio thread can no
    // longer hold them, at the earliest six idle ticks later.
    template <class T> void queueDispose(void* block, T* object) { m_dispose.push(block, object); }
    void queueDispose(void* block) { m_dispose.push(block, nullptr, nullptr); }

    // Ten interleaved stereo buffers of maximumBlock frames, cleared.
    void allocMixBuffers(int maximumBlock);

    // One idle tick: releases at most one due dispose entry, then loads wanted
    // and frees unwanted data. Answers the memory total, or 1 while work
    // remains and the total did not fall.
    std::int64_t manageMemory();
    // The loading half of a tick, without counting the dispose queue down:
    // a loader may run it as often as it likes, while the dispose countdown
    // keeps its pace (it is what keeps freed data away from the audio thread).
    std::int64_t scheduleMemory();
    // Counts the dispose queue down by one tick.
    void tickDispose() { m_dispose.tick(); }
    // Marks an audio-thread block for the dispose queue while it lives.
    class AudioBlock {
    public:
        explicit AudioBlock(KZStrataContent& content)
            : m_queue(content.m_dispose)
        {
            m_queue.audioBlockBegins();
        }
        ~AudioBlock() { m_queue.audioBlockEnds(); }
        AudioBlock(const AudioBlock&) = delete;
        AudioBlock& operator=(const AudioBlock&) = delete;

    private:
        KZStrataDisposeQueue& m_queue;
    };
    // True when a request arrived that no scheduler pass has handled yet (any thread).
    bool schedulePending() const { return m_changeCounter.load() != m_scheduledCounter.load(); }

    // Lists every bank and item, then closes the file.
    void writeListing(std::FILE* file) const;

    static void freeBank(KZStrataBank* bank);

    std::atomic<float>& masterGain() { return m_masterGain; }
    // The instrument's master tune in semitones, shared by the part engines.
    std::atomic<float>& masterTune() { return m_masterTune; }
    // The diagnostics switch; nothing in the instrument sets it.
    bool debug() const { return m_debug; }
    void setDebug(bool debug) { m_debug = debug; }
    const std::uint8_t* globalTable(int slot) const;

    float* mixBuffer(int index) const;
    std::uint8_t* mixBufferMarks() { return m_mixMarks; }
    int mixBufferLength() const { return m_mixLength; }
    std::uint8_t* mixScratch() { return m_mixScratch; }

    // Bytes of item and sample data the scheduler holds.
    std::int64_t memoryTotal() const { return m_memoryTotal; }
    std::uint32_t tick() const { return m_tick.load(std::memory_order_relaxed); }
    std::size_t disposePending() const { return m_dispose.pending(); }

private:
    // One central-directory entry: header points at its 46 fixed bytes, the name follows.
    void addEntry(KZStrataFile* file, const std::uint8_t* header);
    std::atomic<KZStrataBank*>* slot(int bank, int type);
    void addScheduled(KZStrataBank* bank);
    void dropUnusedFiles();

    std::atomic<const std::uint8_t*> m_globalTables[kGlobalTableCount] = {};
    std::atomic<float> m_masterGain{1.0f};
    std::atomic<float> m_masterTune{0.0f};
    bool m_debug = false;
    std::unique_ptr<float[]> m_mixBuffers[kMixBufferCount];
    std::uint8_t m_mixMarks[kMixBufferCount] = {};
    int m_mixLength = 0;
    std::uint8_t m_mixScratch[kMixScratchSize] = {};
    // By type - 1. Archive entries number their banks 0-127, so the user-sample
    // slots from 128 up, which requests address, never hold a bank.
    std::atomic<KZStrataBank*> m_banks[kStrataUserSampleBank][kBankCount] = {};
    // Every bank in the table, in the order they came: what the index owns.
    std::vector<KZStrataBank*> m_added;
    // The banks whose data the scheduler loads and frees, in its order: it
    // visits these, not every slot.
    std::vector<KZStrataBank*> m_scheduled;
    std::int64_t m_memoryTotal = 0;
    std::atomic<std::uint32_t> m_changeCounter{0};
    std::atomic<std::uint32_t> m_scheduledCounter{0};
    std::atomic<std::uint32_t> m_tick{0};
    bool m_keepLoaded = false;
    KZStrataDisposeQueue m_dispose;
    // Every archive file that a bank still reads from; the last is the current one.
    std::vector<std::unique_ptr<KZStrataFile>> m_files;
};
