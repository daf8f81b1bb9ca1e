#pragma once

#include "kiv/Component.h"
#include "kivPlugin/contracts/Interfaces.h"

#include <QObject>

#include <cstdint>

class Dispatcher;

// Stand-in for the product family's editor object (id 1005), until the
// editor is built: it finds the DSP interface and builds the Dispatcher on the
// root DSP; the instance, which built both, wires the Dispatcher's signals to
// the Router. It has no window, pages or widgets; attach, detach and the page
// state do nothing.
class CSolvaneGUI : public QObject, public kiv::CInterfaceComponent, public kivPlugin::IShellGUIInterface {
    Q_OBJECT

public:
    static constexpr std::uint32_t kWidth = 860;
    static constexpr std::uint32_t kHeight = 537;

    // Asks the instance for the DSP interface (id 1002), which builds the DSP side.
    explicit CSolvaneGUI(kiv::CInterfaceComponent* instance);
    ~CSolvaneGUI() override;

    void release() override;
    void getSize(std::uint32_t* width, std::uint32_t* height) override;
    void setHostFlag(int flag) override { m_hostFlag = flag; }
    void attach(void*, int, int) override { }
    void detach() override { }
    // Delivers Qt's posted events: no event loop runs inside a host.
    void idle() override;
    void setParameter(long index, float value) override;
    void setAutomationState(long index, int state) override;
    long getParameterAt(int, int) override { return -1; }
    void invalidateRect(int, int, int, int) override { }
    void setApplicationValue(void*) override { }
    bool restoreState(const char*, long, bool) override { return false; }
    const char* saveState(int* size) override;

    // Told after every plug-in chunk envelope whether the settings could be applied.
    virtual void setSettingsCompatible(bool compatible) { m_settingsCompatible = compatible; }
    bool settingsCompatible() const { return m_settingsCompatible; }

    Dispatcher* dispatcher() const { return m_dispatcher; }
    kivPlugin::IDSPInterface* dspInterface() const { return m_dsp; }
    int hostFlag() const { return m_hostFlag; }
    int idleCount() const { return m_idleCount; }

    // Saves the MIDI assignments as "Last.kivMIDI" when they were changed;
    // the stand-in has no assignment folder to save them in.
    void saveLastAssignments() { }

private:
    kiv::CInterfaceComponent* m_instance;
    kivPlugin::IDSPInterface* m_dsp = nullptr;
    Dispatcher* m_dispatcher = nullptr; // a Qt child
    int m_hostFlag = 0;
    int m_idleCount = 0;
    bool m_settingsCompatible = true;
};
