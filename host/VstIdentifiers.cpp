/*
 * Fills one process-wide record with the plug-in's ids and names from an XML configuration.
 * readVstIdentifiers looks up each text by key and converts it, and vstIdentifiers hands out the
 * same record read-only. Nothing here locks, so the reading has to be finished before other
 * threads use the record. A missing key gives an empty text, which turns into a zero id or an
 * empty name instead of an error.
 */
#include "host/VstIdentifiers.h"

#include <QDomDocument>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace kivvst {

namespace {

VstIdentifiers& identifiers()
{
    static VstIdentifiers ids;
    return ids;
}

} // namespace

QString readPluginConfigKey(const QString& key, const QString& configPath)
{
    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QDomDocument document;
    if (!document.setContent(&file))
        return QString();
    const QDomElement element =
        document.documentElement().firstChildElement(QStringLiteral("VST_IDS")).firstChildElement(key);
    return element.isNull() ? QString() : element.text();
}

void fuidFromText(const QByteArray& latin1, vst3::TUID uid)
{
    std::memset(uid, 0, 16);
    // Parsed into a scratch array, so a text that fails halfway still leaves uid all zero.
    vst3::int8 parsed[16];
    if (latin1.size() != 32 || !vst3::uidFromText(latin1.constData(), parsed))
        return;
    // The text reads the first three fields most significant byte first; in
    // the Windows GUID order they lie in memory the other way round.
    std::reverse(parsed, parsed + 4);
    std::reverse(parsed + 4, parsed + 6);
    std::reverse(parsed + 6, parsed + 8);
    std::memcpy(uid, parsed, 16);
}

void fuidFromPluginConfig(int which, vst3::TUID uid, const QString& configPath)
{
    const QString key = QString::fromLatin1(which == 0 ? "ProcessorFUID" : "ControllerFUID");
    fuidFromText(readPluginConfigKey(key, configPath).toLatin1(), uid);
}

vst3::int32 vst2UniqueIdFromText(const QByteArray& latin1)
{
    // "ABCD" gives 0x44434241 and "AB" gives 0x00004241. The cast to unsigned char stops bytes
    // above 0x7F from sign-extending over their neighbours.
    vst3::uint32 id = 0;
    for (int i = 0; i < 4 && i < latin1.size(); ++i)
        id |= static_cast<vst3::uint32>(static_cast<unsigned char>(latin1[i])) << (8 * i);
    return static_cast<vst3::int32>(id);
}

const VstIdentifiers& vstIdentifiers()
{
    return identifiers();
}

void readVstIdentifiers(const QString& configPath)
{
    VstIdentifiers& ids = identifiers();
    fuidFromPluginConfig(0, ids.processorCid, configPath);
    fuidFromPluginConfig(1, ids.controllerCid, configPath);
    ids.vst2UniqueId = vst2UniqueIdFromText(readPluginConfigKey(QStringLiteral("VSTID2"), configPath).toLatin1());
    ids.className = readPluginConfigKey(QStringLiteral("Name"), configPath).toUtf8().toStdString();
    ids.version = kVersionText;
    ids.subCategories = readPluginConfigKey(QStringLiteral("Category"), configPath).toUtf8().toStdString();
}

} // namespace kivvst
