#pragma once

#include "kiv/Node.h"
#include "kivPlugin/CPlugin.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class Action;
class PassThroughMidiInput;
class kzStreamInfo;

// The product family's plug-in instance: the host adapter, the stream
// information (id 1), the DSP side the instrument builds, the deferred
// actions and the state chunks. The family's instrument class builds the
// DSP side and the editor.
//
// The derived class releases the editor and the DSP side; the stream info,
// the MIDI input, the root node cell and the unrun deferred actions go with
// this class.
class CSolvanePlugin : public kivPlugin::CPlugin {
public:
    // The adapter is not owned; it must outlive the instance.
    explicit CSolvanePlugin(kivPlugin::CExternalInterfaceAdapter* adapter);
    ~CSolvanePlugin() override;

    void release() override;
    // The DSP side's idle, the MIDI input's idle, then at most one deferred action.
    void idle() override;
    void guiIdle() override;
    // Blocks go to the DSP interface as data of their id (false without one).
    bool setChunk(std::uint32_t id, const void* data, int size) override;
    // A copy of the DSP interface's data of that id (free it with std::free);
    // null when there is none.
    void* getChunk(std::uint32_t id, int* size) override;
    // True after a chunk asked for a newer reader than this one.
    virtual bool isIncompatible();

    // Takes the action; the next idle that finds it oldest runs and deletes it.
    // Any thread but the audio thread may queue.
    void queueDeferredAction(Action* action);
    int deferredActionCount() const;

    kivPlugin::CExternalInterfaceAdapter* adapter() const { return m_adapter; }
    kzStreamInfo* streamInfo() const { return m_streamInfo.get(); }
    PassThroughMidiInput* assignments() const { return m_assignments.get(); }
    // The start of every path resolved from the instance; null before the DSP side.
    kiv::INode** rootNodeCell() const { return m_rootNodeCell.get(); }
    kivPlugin::IDSPInterface* dspInterface() const { return m_dspInterface; }
    kivPlugin::IShellGUIInterface* editorInterface() const { return m_editorInterface; }

    static constexpr std::uint32_t kTailMarker = 0xDEADBEEF;

protected:
    std::unique_ptr<Action> takeOldestDeferredAction();

    kivPlugin::CExternalInterfaceAdapter* m_adapter;
    std::unique_ptr<kzStreamInfo> m_streamInfo;
    std::unique_ptr<PassThroughMidiInput> m_assignments;
    std::unique_ptr<kiv::INode*> m_rootNodeCell;
    kivPlugin::IDSPInterface* m_dspInterface = nullptr;
    kivPlugin::IShellGUIInterface* m_editorInterface = nullptr;
    // Written into every chunk envelope.
    std::uint32_t m_requiredReaderVersion = 0;
    // Chunks are restored on the host's state thread, the editor asks on its own.
    std::atomic<bool> m_incompatible{false};
    std::uint32_t m_tailMarker = kTailMarker;

private:
    // Filled by chunk restores, emptied by idle: a short critical section
    // around the list alone, never held while an action runs.
    mutable std::mutex m_deferredMutex;
    std::deque<std::unique_ptr<Action>> m_deferredActions;
};
