/*
 * Builds a plug-in instance through the factory, copies out its assignment table and releases it;
 * the result stays empty if the instance or table is absent.
 */
#include "tools/common/DefaultAssignmentFile.h"

#include "kivPlugin/CSolvanePlugin.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/contracts/InterfaceIds.h"

namespace ormel2test {

QByteArray writeDefaultAssignments()
{
    kivPlugin::CExternalInterfaceAdapter adapter;
    auto* const plugin = dynamic_cast<CSolvanePlugin*>(kivPlugin::PluginFactory::create("KIVPluginInstance", &adapter));
    if (!plugin)
        return QByteArray();
    QByteArray bytes;
    // Precedes assignments(), as the root DSP fills in the defaults.
    plugin->queryInterface(kivPlugin::kDspInterfaceId);
    if (InstanceAssignments* const table = plugin->assignments())
        bytes = table->toByteArray(plugin->rootNodeCell());
    plugin->release();
    return bytes;
}

} // namespace ormel2test
