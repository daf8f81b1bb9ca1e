#include "host/VstIdentifiers.h"

#include <QDomDocument>
#include <QFile>

#include <cstring>

namespace kivvst {

namespace {

VstIdentifiers& identifiers()
{
    static VstIdentifiers ids;
    return ids;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of count digits from text; false when one is not a digit.
bool readHex(const char* text, int count, vst3::uint32& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return false;
        value = (value << 4) | static_cast<vst3::uint32>(digit);
    }
    return true;
}

void storeLittleEndian(vst3::uint32 value, int bytes, vst3::int8* out)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<vst3::int8>((value >> (8 * i)) & 0xFF);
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
    if (latin1.size() != 32)
        return;
    const char* const text = latin1.constData();
    vst3::int8 parsed[16];
    vst3::uint32 value = 0;
    if (!readHex(text, 8, value))
        return;
    storeLittleEndian(value, 4, parsed);
    if (!readHex(text + 8, 4, value))
        return;
    storeLittleEndian(value, 2, parsed + 4);
    if (!readHex(text + 12, 4, value))
        return;
    storeLittleEndian(value, 2, parsed + 6);
    for (int i = 0; i < 8; ++i) {
        if (!readHex(text + 16 + 2 * i, 2, value))
            return;
        parsed[8 + i] = static_cast<vst3::int8>(value);
    }
    std::memcpy(uid, parsed, 16);
}

void fuidFromPluginConfig(int which, vst3::TUID uid, const QString& configPath)
{
    const QString key = QString::fromLatin1(which == 0 ? "ProcessorFUID" : "ControllerFUID");
    fuidFromText(readPluginConfigKey(key, configPath).toLatin1(), uid);
}

vst3::int32 vst2UniqueIdFromText(const QByteArray& latin1)
{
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
