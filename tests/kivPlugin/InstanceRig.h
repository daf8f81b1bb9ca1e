#pragma once

#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/InterfaceIds.h"

#include <memory>

namespace plugintest {

struct PluginDeleter {
    void operator()(kivPlugin::CPlugin* plugin) const { plugin->release(); }
};
using PluginPtr = std::unique_ptr<kivPlugin::CPlugin, PluginDeleter>;

// Created through the factory the way the host side does it, with the
// adapter registered under 2 and 1003 unless a test says otherwise.
inline PluginPtr createInstance(kivPlugin::CExternalInterfaceAdapter* adapter, bool registerAdapter = true)
{
    PluginPtr plugin(kivPlugin::PluginFactory::create("KIVPluginInstance", adapter));
    if (plugin && registerAdapter) {
        plugin->registerInterface(adapter, kivPlugin::kAutomationId);
        plugin->registerInterface(adapter, kivPlugin::kHostAdapterId);
    }
    return plugin;
}

} // namespace plugintest
