#pragma once

#include "platform/vst3/Types.h"

#include <QByteArray>
#include <QString>

#include <string>

// The class ids and names that the factory announces, read from the VST_IDS
// element of the embedded configuration.
namespace kivvst {

constexpr const char* kPluginConfigPath = ":/PluginConfig.xml";
constexpr const char* kVersionText = "2.4.0.82a3f41";
constexpr const char* kSdkVersionText = "VST 3.7.7";

// The text of the child key of VST_IDS; empty when the file does not parse
// or either element is missing. The file is read anew on every call.
QString readPluginConfigKey(const QString& key, const QString& configPath = QString::fromLatin1(kPluginConfigPath));

// A class id from its 32 hexadecimal digits in the Windows GUID order: the
// first 8 digits are a little-endian 32-bit number, the next two groups of 4
// little-endian 16-bit numbers, the last 16 digits eight bytes in text order.
// Any other length, or a character that is not a hexadecimal digit, gives an
// all-zero id.
void fuidFromText(const QByteArray& latin1, vst3::TUID uid);
// which 0: ProcessorFUID, 1: ControllerFUID.
void fuidFromPluginConfig(
    int which, vst3::TUID uid, const QString& configPath = QString::fromLatin1(kPluginConfigPath));

// The first four bytes read little-endian (the first character in the lowest
// byte); a shorter text is padded with zero bytes.
vst3::int32 vst2UniqueIdFromText(const QByteArray& latin1);

// The process-wide values of the factory road.
struct VstIdentifiers {
    vst3::TUID processorCid = {};
    vst3::TUID controllerCid = {};
    vst3::int32 vst2UniqueId = 0;
    std::string className; // UTF-8
    std::string version;
    std::string subCategories; // UTF-8
};

// Zero ids and empty texts until readVstIdentifiers has run.
const VstIdentifiers& vstIdentifiers();
// Reads every value from the configuration, in the order the factory needs them.
void readVstIdentifiers(const QString& configPath = QString::fromLatin1(kPluginConfigPath));

} // namespace kivvst
