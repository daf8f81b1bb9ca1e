#pragma once

#include "kivPlugin/contracts/Interfaces.h"

#include <atomic>
#include <thread>

class PresetBrowser;

// The preset list as the host binding's program list and program change
// interfaces, for an owner that answers which browser it keeps.
namespace kivPresetBrowser {

class IPresetBrowserGetter {
public:
    virtual ~IPresetBrowserGetter() = default;
    virtual PresetBrowser* getPresetBrowser() = 0;
};

class ProgramChangeDefaultImpl : public kivPlugin::IProgramChangeInterface, public virtual IPresetBrowserGetter {
public:
    // Made on the user-interface thread, which it takes for its own.
    ProgramChangeDefaultImpl();

    // On the user-interface thread the preset loads at once. From any other
    // thread (the audio thread among them) the index is only kept, without
    // a lock, an allocation or a wait for the editor's thread: the owner's
    // next applyPendingProgram on the user-interface thread loads it.
    void setProgram(unsigned int index) override;
    int getProgram() override;
    // User-interface thread: loads the program kept last, if any.
    void applyPendingProgram();

private:
    static constexpr int kNoProgram = -1;
    std::atomic<int> m_pendingProgram{kNoProgram};
    // A thread id, not a QThread: asking Qt for the current thread makes an
    // object on a thread Qt has not seen.
    const std::thread::id m_userInterfaceThread;
};

class ProgramListDefaultImpl : public kivPlugin::IProgramListInterface, public virtual IPresetBrowserGetter {
public:
    int getProgramCount() override;
    // The name (or the path) as UTF-8: below *size bytes it is copied whole
    // with its zero byte and *size becomes its length; else it is cut to
    // *size - 1 bytes and a zero byte. An empty name sets *size to 0 and
    // answers false; a size of 0 writes nothing and answers false.
    bool getProgramName(unsigned int index, char* buffer, unsigned int* size) override;
    bool getProgramFullName(unsigned int index, char* buffer, unsigned int* size) override;

private:
    bool copyName(unsigned int index, bool full, char* buffer, unsigned int* size);
};

class LoadDefaultPresetImpl : public virtual IPresetBrowserGetter {
public:
    virtual ~LoadDefaultPresetImpl() = default;
    // The first preset named "Default" in any letter case, else the first.
    virtual void loadDefaultPreset();
};

} // namespace kivPresetBrowser
