#pragma once

#include "engine/root/gdl_ContentLists.h"
#include "engine/root/gdl_Setup.h"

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
    // The row's default as getParameterInfo answers it (the edit knobs'
    // follow the loaded patch).
    virtual float rowDefault(int row) = 0;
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
    // The part takes the last scale tuning again at the start of the next
    // block (the tuning moves its sounding voices).
    virtual void retune(int p) = 0;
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

    // The routing state the root DSP keeps for the audio thread.
    virtual int channel(int p) = 0;
    virtual void setChannel(int p, int channel) = 0;
    virtual void setLowKey(int p, int key) = 0;
    virtual void setHighKey(int p, int key) = 0;
    // The part gets an all-sound-off at the start of the next block.
    virtual void requestAllSoundOff(int p) = 0;
    // The row the next note-on reports; 0 for none.
    virtual void setKeyRangeLearnTarget(int row) = 0;
    virtual void setEditKnobMirror(int p, int knob, float value) = 0;
    // The last controller 11 and 7 values.
    virtual int expression() = 0;
    virtual int volume() = 0;
};

// The root DSP's state beyond its value array and what setting each row
// does: the setup record, the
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
    // Whether a restored record chose the parts' patches (they load again
    // once the content lists exist).
    bool selectionsRestored() const { return m_selectionsRestored; }
    int updateCounter() const { return m_updateCounter; }
    bool restoring() const { return m_restoring; }
    bool legacyEdits() const { return m_legacyEdits; }
    int learnParameter() const { return m_learnParameter; }
    const std::vector<gdl_BrowseEntry>& browseList() const { return m_lists.browse; }
    const std::string& partListText() const { return m_lists.partList; }
    const char* presetName() const { return m_presetName.empty() ? nullptr : m_presetName.c_str(); }
    const char* presetPath() const { return m_presetPath.empty() ? nullptr : m_presetPath.c_str(); }
    // For tests: forget the process-wide copy buffer.
    static void clearCopyBuffer();

private:
    int index(int row, float value);
    float normalised(int row, int index);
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
    float m_partMeters[4] = {};
    float m_outputMeters[2] = {};
    float m_clip = 0.0f;
    int m_updateCounter = 0;
    int m_learnParameter = -1;
    bool m_restoring = false;
    bool m_legacyEdits = false;
    bool m_midiBlock = false;
    bool m_selectionsRestored = false;
    gdl_ContentLists m_lists;
    std::string m_presetName;
    std::string m_presetPath;
    char m_text[128] = {};
    std::int32_t m_answerWord = 0;
};
