#pragma once

#include "kiv/Node.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "kivPlugin/contracts/PluginChunkEnvelope.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class Action;
class InstanceAssignments;
class kzStreamInfo;

// The product family's plug-in instance: the host adapter, the stream
// information (id 1), the DSP side the instrument builds, the deferred
// actions and the state chunks. The family's instrument class builds the
// DSP side and the editor.
//
// The derived class releases the editor and the DSP side; the stream info,
// the MIDI assignment table, the root node cell and the unrun deferred
// actions go with this class.
class CSolvanePlugin : public kivPlugin::CPlugin, public kivPlugin::ISettingsState {
public:
    // The adapter is not owned; it must outlive the instance.
    explicit CSolvanePlugin(kivPlugin::CExternalInterfaceAdapter* adapter);
    ~CSolvanePlugin() override;

    void release() override;
    // The DSP side's idle, the assignment table's idle, then at most one deferred action.
    void idle() override;
    void guiIdle() override;
    // The root DSP's waiting loads (when it offers kivPlugin::IRootContent).
    void settle() override;
    // 'chnk', 'chna', 'chck' and 'midi' take a plug-in chunk envelope (older
    // blocks without one go to the DSP interface as they are): one that asks
    // for a newer reader is refused with an alert at the next idle; otherwise
    // its payload goes to the DSP interface and, for 'midi', its assignment
    // stream to the table; the table's edits of one restore reach the audio
    // thread together, when it ends. The alert goes to the log where there
    // is no editor. An editor that exists is told whether the settings could
    // be applied; none is built. 'elck' and 'plfi' go to the DSP interface,
    // other ids only when the DSP lists them. False without a DSP side.
    bool setChunk(std::uint32_t id, const void* data, int size) override;
    // 'chnk' and 'midi': the envelope around the DSP interface's data (and
    // for 'midi' the table's assignments). Other ids: a copy of the DSP
    // interface's data when it lists the id, and for 'ltcy'. Free it with
    // std::free; null when there is nothing.
    void* getChunk(std::uint32_t id, int* size) override;
    // True after an envelope asked for a newer reader than this one, until
    // the next one that did not.
    bool isIncompatible() override;

    // Takes the action; the next idle that finds it oldest runs and deletes it.
    // Any thread but the audio thread may queue.
    void queueDeferredAction(Action* action);
    int deferredActionCount() const;

    kivPlugin::CExternalInterfaceAdapter* adapter() const { return m_adapter; }
    kzStreamInfo* streamInfo() const { return m_streamInfo.get(); }
    InstanceAssignments* assignments() const { return m_assignments.get(); }
    // The start of every path resolved from the instance; null before the DSP side.
    kiv::INode** rootNodeCell() const { return m_rootNodeCell.get(); }
    kivPlugin::IDSPInterface* dspInterface() const { return m_dspInterface; }
    kivPlugin::IShellGUIInterface* editorInterface() const { return m_editorInterface; }

    static constexpr const char* kIncompatibleTitle = "incompatible settings";
    static constexpr const char* kIncompatibleText =
        "The settings you are trying to load are incompatible with this version of the plug-in. \n Please upgrade to "
        "the latest version!";

protected:
    std::unique_ptr<Action> takeOldestDeferredAction();

    kivPlugin::CExternalInterfaceAdapter* m_adapter;
    std::unique_ptr<kzStreamInfo> m_streamInfo;
    std::unique_ptr<InstanceAssignments> m_assignments;
    std::unique_ptr<kiv::INode*> m_rootNodeCell;
    kivPlugin::IDSPInterface* m_dspInterface = nullptr;
    kivPlugin::IShellGUIInterface* m_editorInterface = nullptr;
    // Written into every chunk envelope.
    std::uint32_t m_requiredReaderVersion = 0;
    // Chunks are restored on the host's state thread, the editor asks on its own.
    std::atomic<bool> m_incompatible{false};
    std::uint32_t m_tailMarker = PluginChunkEnvelope::kTailMarker;

private:
    // Filled by chunk restores, emptied by idle: a short critical section
    // around the list alone, never held while an action runs.
    mutable std::mutex m_deferredMutex;
    std::deque<std::unique_ptr<Action>> m_deferredActions;
};
