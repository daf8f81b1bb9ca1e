#pragma once

#include "engine/gdl_ContentLists.h"
#include "engine/gdl_Setup.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class InstanceAssignments;
class KZStrata;
class KZStrataContent;
struct kzParameterDescriptor;
namespace kivPlugin {
class IDSPInterface;
}

// What the root DSP's row effects need of the root DSP itself: its value
// array, table rows and reports, its engines and the engine calls that
// belong to note handling and patch loading.
class gdl_RootAccess {
public:
    enum List { kCategoryList, kFxPresetList, kArpModeList };

    virtual ~gdl_RootAccess() = default;

    virtual float rowValue(int row) = 0;
    // The value array only.
    virtual void storeRow(int row, float value) = 0;
    virtual const kzParameterDescriptor* rowInfo(int row) = 0;
    // parameterChanged: through the parent when there is one, else set here.
    virtual void report(int row, float value) = 0;
    // The parent's parameterChanged only; false without a parent.
    virtual bool reportToParent(int row, float value) = 0;
    virtual void notify(int kind, int index, float value) = 0;
    virtual void rebuildList(List list, const char* text, int steps) = 0;

    virtual KZStrata& part(int p) = 0;
    virtual KZStrata& master() = 0;
    virtual KZStrataContent& content() = 0;
    virtual InstanceAssignments* assignments() = 0;
    virtual kivPlugin::IDSPInterface* self() = 0;

    virtual void partMidi(int p, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
    // data null: the empty patch. The data stays the caller's.
    virtual void loadPatch(int p, const std::uint8_t* data, std::size_t size) = 0;
    virtual void setPitchClassTuning(int p, int pitchClass, float cents) = 0;
    // Takes over block (std::malloc'ed, first word its size) as user block 0.
    virtual void setUserBlock0(int p, std::uint8_t* block) = 0;
    // -6 to -1 the edit knob names, 0 the patch name.
    virtual void patchText(int p, int number, char* out, std::size_t size) = 0;
    // The part's comment (the patch's text field B).
    virtual void partComment(int p, char* out, std::size_t size) = 0;
    virtual void setPartComment(int p, const char* text, std::size_t length) = 0;
    // The host's current program takes the name; nothing without automation.
    virtual void programChanged(const char* name) = 0;
    // Peaks since the last read, reset by reading; reading the outputs also
    // restarts the meter idle count.
    virtual float takePartPeak(int p) = 0;
    virtual void takeOutputPeaks(float& left, float& right) = 0;
};

// The root DSP's state beyond its value array and what setting each row
// does: the setup record, key ranges, learn targets, edit-knob mirrors, the
// content lists, patch and preset loading, copy and paste of parts, and the
// data ids. Runs on the editing and user-interface threads; the audio thread
// reads the key ranges, the channels and the all-sound-off mask.
class gdl_RootState {
public:
    explicit gdl_RootState(gdl_RootAccess& access);

    // The row's effect after its value was stored (index 0-180).
    void setParameter(int index, float value);

    void loadPart(int part, int bank, int item);
    void loadFX(int bus, int preset);
    void changePart(int part, bool forward);
    void buildContentLists();

    void reportPatchParameter(KZStrata& engine, int row, int element);
    void syncEditKnobs(int part);
    void linkEditToSameChannel(int row, float value);
    void reportLinkedPartEdits(int part);
    void applyModWheelWave(KZStrata& engine, int n);
    void applyModDestination(KZStrata& engine, bool aftertouch, int n);

    bool setData(std::uint32_t id, const void* data, int size);
    const void* getData(std::uint32_t id, int* size);
    std::uint32_t getDataId(int n) const;

    const gdl_Setup& setup() const { return m_setup; }
    int lowKey(int part) const { return m_keyLow[part & 3].load(std::memory_order_relaxed); }
    int highKey(int part) const { return m_keyHigh[part & 3].load(std::memory_order_relaxed); }
    int channel(int part) const { return m_channel[part & 3].load(std::memory_order_relaxed); }
    // Row the next note-on sets, 0 none; taking it clears it.
    int takeKeyRangeLearnTarget() { return m_keyRangeLearn.exchange(0, std::memory_order_relaxed); }
    int keyRangeLearnTarget() const { return m_keyRangeLearn.load(std::memory_order_relaxed); }
    // Parts with a pending all-sound-off (bit p); taking it clears it.
    std::uint32_t takeAllSoundOff() { return m_allSoundOff.exchange(0, std::memory_order_relaxed); }
    float editKnobMirror(int part, int knob) const { return m_mirrors[part & 3][knob < 0 ? 0 : knob > 5 ? 5 : knob]; }
    int updateCounter() const { return m_updateCounter; }
    bool restoring() const { return m_restoring; }
    bool legacyEdits() const { return m_legacyEdits; }
    int learnParameter() const { return m_learnParameter; }
    const std::vector<gdl_BrowseEntry>& browseList() const { return m_lists.browse; }
    const std::string& partListText() const { return m_lists.partList; }
    const char* presetName() const { return m_presetName.empty() ? nullptr : m_presetName.c_str(); }
    const char* presetPath() const { return m_presetPath.empty() ? nullptr : m_presetPath.c_str(); }
    // The last expression value, given to a part after each patch load.
    void setExpression(int v) { m_expression = v & 127; }
    void setVolume(int v) { m_volume = v & 127; }
    void setPitchClassTuning(int pitchClass, float cents) { m_tuning[pitchClass % 12] = cents; }

    // For tests: forget the process-wide copy buffer.
    static void clearCopyBuffer();

private:
    int index(int row, float value);
    float normalised(int row, int index);
    float rowDefault(int row);
    void setPlayRow(int part, int offset, float value);
    void copyPart(int n);
    void pastePart(int n);
    void dragPart(int n);
    bool applySetup(const void* data, int size);
    void applyRecord(const gdl_Setup& incoming);
    void setPresetPath(const char* text, int size);
    void setPresetName(const char* text, int size);
    void reportArpeggiator(KZStrata& engine, int part, int bank);
    const void* answerText(const char* text, int* size);

    gdl_RootAccess& m_access;
    gdl_Setup m_setup;
    std::atomic<int> m_keyLow[4];
    std::atomic<int> m_keyHigh[4];
    std::atomic<int> m_channel[4];
    std::atomic<int> m_keyRangeLearn{0};
    std::atomic<std::uint32_t> m_allSoundOff{0};
    float m_mirrors[4][6];
    float m_tuning[12] = {};
    int m_expression = 127;
    int m_volume = 127;
    float m_partMeters[4] = {};
    float m_outputMeters[2] = {};
    float m_clip = 0.0f;
    int m_updateCounter = 0;
    int m_learnParameter = -1;
    bool m_restoring = false;
    bool m_legacyEdits = false;
    bool m_midiBlock = false;
    gdl_ContentLists m_lists;
    std::string m_presetName;
    std::string m_presetPath;
    char m_text[128] = {};
    std::int32_t m_answerWord = 0;
};
