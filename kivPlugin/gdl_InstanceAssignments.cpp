/*
 * Puts the root's decision in front of the base class: applyAssignment asks the root first, if
 * there is one, and a refusal drops the value before the base sees it.
 */
#include "kivPlugin/gdl_InstanceAssignments.h"

gdl_InstanceAssignments::gdl_InstanceAssignments(kivPlugin::IDSPParentInterface* parent, Router* router,
    kivPlugin::IDSPInterface* dsp, kiv::INode** rootCell, kivPlugin::IRootAssignments* root)
    : InstanceAssignments(parent, router, dsp, rootCell)
    , m_root(root)
{ }

void gdl_InstanceAssignments::applyAssignment(int channel, CSolvaneAssignment* assignment, float value)
{
    if (!m_root || m_root->applyAssignment(channel, assignment, value))
        InstanceAssignments::applyAssignment(channel, assignment, value);
}
