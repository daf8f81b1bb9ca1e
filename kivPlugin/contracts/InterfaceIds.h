#pragma once

namespace kivPlugin {

// The ids by which the plug-in instance and the init object hand out their
// interfaces. Ids 5 and 6 are one component (the controller node); the asker
// reaches the right interface by a dynamic cast.
enum InterfaceId : int {
    kPluginInstanceId = 0,
    kStreamInfoId = 1,
    kAutomationId = 2,
    kMidiInputId = 3,
    kRootDspId = 4,
    kProgramListId = 5,
    kProgramChangeId = 6,
    kPostInitId = 7,
    kDspInterfaceId = 1002,
    kHostAdapterId = 1003,
    kPluginInfoId = 1004,
    kEditorId = 1005,
    kVendorSpecificInitId = 5001, // nothing answers it
    kParameterPropertiesId = 5002, // nothing answers it
};

} // namespace kivPlugin
