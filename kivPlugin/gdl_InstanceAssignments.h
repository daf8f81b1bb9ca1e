#pragma once

#include "kivPlugin/InstanceAssignments.h"

// The instrument's assignment table: an assignment applies only when the
// root DSP accepts it for the channel of the message (the part that owns the
// parameter must listen on it).
class gdl_InstanceAssignments : public InstanceAssignments {
public:
    // root: the root DSP's side of the table (not owned); null applies every
    // assignment.
    gdl_InstanceAssignments(kivPlugin::IDSPParentInterface* parent, Router* router, kivPlugin::IDSPInterface* dsp,
        kiv::INode** rootCell, kivPlugin::IRootAssignments* root);

    void applyAssignment(int channel, CSolvaneAssignment* assignment, float value) override;

    kivPlugin::IRootAssignments* root() const { return m_root; }

private:
    kivPlugin::IRootAssignments* const m_root;
};
