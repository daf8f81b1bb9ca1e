#pragma once

#include "engine/root/gdl_ContentLists.h"
#include "engine/root/gdl_Root.h"
#include "engine/root/gdl_Setup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class KZStrata;
struct kzParameterDescriptor;

// The root DSP's state beyond its value array and what setting each row
// does: the setup record, the content lists, patch and preset loading, copy
// and paste of parts, and the data ids. It works on the root DSP's state
// through gdl_Root. Runs on the editing and user-interface threads; the
// audio thread reads the routing state it writes.
//
// The row effects live by family: the play-block rows (gdl_PlayRows.cpp),
// the edit, voice and channel rows (gdl_PartRows.cpp), the master level and
// effect rows (gdl_FxRows.cpp), part selection, loading, copy and paste and
// the content lists (gdl_PartLoading.cpp), and the editor rows, the setup
// record and the data ids (gdl_SetupRows.cpp).
class gdl_RootState {
public:
    explicit gdl_RootState(const gdl_Root& root);

    // The row's effect after its value was stored (index 0-180).
    void setParameter(int index, float value);

    void loadPart(int part, int bank, int item);
    void loadFX(int bus, int preset);
    void changePart(int part, bool forward);
    void buildContentLists();
    void linkEditToSameChannel(int row, float value);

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
    // ---- Rows (gdl_RootState.cpp) ----
    const kzParameterDescriptor* rowInfo(int row) const;
    // The row's default as getParameterInfo answers it (the edit knobs'
    // follow the loaded patch).
    float rowDefault(int row) const;
    int index(int row, float value) const;
    float normalised(int row, int index) const;

    // ---- Play-block rows (gdl_PlayRows.cpp) ----
    void setPlayRow(int part, int offset, float value);
    void applyModWheelWave(KZStrata& engine, int n);
    void applyModDestination(KZStrata& engine, bool aftertouch, int n);
    void setArpPhrase(int part, int n);

    // ---- Edit, voice and channel rows (gdl_PartRows.cpp) ----
    void setEditRow(int part, int offset, float value);
    void setVoiceRow(int part, int offset, float value);
    void setChannelRow(int part, float value);
    void syncEditKnobs(int part);
    void reportLinkedPartEdits(int part);

    // ---- Master level and effect rows (gdl_FxRows.cpp) ----
    static bool isFxRow(int row);
    void setFxRow(int row, float value);
    // The send effects of the record's presets, once the preset patch is there.
    void loadRecordEffects();

    // ---- Selection, loading, copy and paste (gdl_PartLoading.cpp) ----
    static bool isPartRow(int row);
    // Answers whether the observer hears of the row.
    bool setPartRow(int row, float value);
    void copyPart(int n);
    void pastePart(int n);
    void dragPart(int n);
    static int copyBufferValid();
    void reportPatchParameter(KZStrata& engine, int row, int element);
    void reportArpeggiator(KZStrata& engine, int part, int bank);

    // ---- Editor rows, setup record and data ids (gdl_SetupRows.cpp) ----
    // Answers whether the observer hears of the row.
    bool setEditorRow(int row, float value);
    bool applySetup(const void* data, int size);
    void applyRecord(const gdl_Setup& incoming);
    void restoreAssignments(std::int32_t version);
    void setPresetPath(const char* text, int size);
    void setPresetName(const char* text, int size);
    const void* answerText(const char* text, int* size);
    const void* meterData(std::uint32_t id, int* size);
    const void* textData(std::uint32_t id, int* size);

    const gdl_Root m_root;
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
