#pragma once

#include "kiv/Component.h"
#include "kivPlugin/Interfaces.h"
#include "parameters/kzDSP.h"

#include <cstdint>
#include <memory>
#include <vector>

class KZStrataContent;

// Stand-in for the instrument's root DSP until the sound engine's own is
// built: the shape of its parameter table (181 rows, of which the first 148
// are host-visible, with the four rows per part that hosts may not automate),
// reports to its parent, the 'chnk' block kept as opaque bytes and the
// default controller assignments, and a content index that archives open
// into. It renders silence, ignores MIDI, builds no content lists and
// accepts every assignment on every channel.
class StandInRootDsp : public kiv::CInterfaceComponent,
                       public kzDSP,
                       public kivPlugin::IRootAssignments,
                       public kivPlugin::IRootContent {
public:
    static constexpr int kHostParameterCount = 148;
    static constexpr int kParameterCount = 181;

    // The parent counts only when it is a kzDSP_Parent, the stream info only
    // when it is a kzStreamInfo.
    StandInRootDsp(kivPlugin::IDSPParentInterface* parent, kivPlugin::IStreamInfoInterface* streamInfo);
    ~StandInRootDsp() override;

    void setAutomation(kivPlugin::IAutomationInterface* automation) { m_automation = automation; }
    kivPlugin::IAutomationInterface* automation() const { return m_automation; }

    // A change this DSP makes by itself: a new value goes to the parent, which
    // sets it back through setParameter; without a parent it is set here.
    void reportParameter(int index, float value);

    // 'chnk' and 'chna' are kept as they come and answer true; 'chnk' is
    // answered back. Nothing else is accepted.
    bool setData(std::uint32_t id, const void* data, int size) override;
    const void* getData(std::uint32_t id, int* size) override;

    static bool isAutomatableRow(int index);

    bool applyAssignment(int channel, CSolvaneAssignment* assignment, float value) override;
    void addDefaultAssignments(InstanceAssignments* table) override;
    void setAssignments(InstanceAssignments* table) override { m_assignments = table; }
    InstanceAssignments* assignments() const { return m_assignments; }

    KZStrataContent* contentIndex() override { return m_content.get(); }
    // There are no lists to fill: true.
    bool buildContentLists() override { return true; }

private:
    kivPlugin::IAutomationInterface* m_automation = nullptr;
    InstanceAssignments* m_assignments = nullptr;
    std::vector<char> m_chunk;
    std::unique_ptr<KZStrataContent> m_content;
};
