/*
 * Reads the plug-in's description from an XML file into plain fields that the host side then
 * fetches through getters. The constructor puts defaults in place first, lets readPluginConfig
 * replace them, and last sets up the logger registry that the destructor deletes. The small
 * helpers turn child elements into text, numbers, four-character codes and fixed-size buffers; a
 * missing child yields empty text or 0 instead of an error.
 */
#include "kivPlugin/CSolvaneInitObject.h"

#include "editor/CSolvaneLoggerRegistry.h"
#include "kiv/FourCC.h"
#include "kiv/Text.h"
#include "kzShell/kzQtGUI/kzApplication.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>

namespace {

long answerNothing(int, void*)
{
    return 0;
}

QString elementText(const QDomElement& element)
{
    // The text of an element is the text of its first child node.
    if (element.isNull())
        return QString();
    const QDomNode first = element.firstChild();
    return first.isText() || first.isCDATASection() ? first.toCharacterData().data() : QString();
}

QString childText(const QDomElement& parent, const char* name)
{
    return elementText(parent.firstChildElement(QString::fromLatin1(name)));
}

std::int32_t childInt(const QDomElement& parent, const char* name)
{
    // Text that is not a decimal number gives 0, as a missing element does, because toInt reports
    // failure only through its optional flag.
    return childText(parent, name).trimmed().toInt();
}

std::uint32_t fourCCOf(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return kiv::fourCC(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Ors the decimal values of every element of that name among the children.
std::int32_t orOfChildren(const QDomElement& parent, const char* name)
{
    // Two elements holding 1 and 4 give 5; with no such element the result stays 0.
    std::int32_t bits = 0;
    for (QDomElement e = parent.firstChildElement(QString::fromLatin1(name)); !e.isNull();
         e = e.nextSiblingElement(QString::fromLatin1(name)))
        bits |= elementText(e).trimmed().toInt();
    return bits;
}

template <std::size_t N> void copyUtf8(char (&field)[N], const QString& text)
{
    // The temporary byte array lives until copyText has returned, so its pointer stays valid for
    // the whole copy. N is deduced from the array type, so the field must be a real array and not
    // a pointer.
    kiv::copyText(field, N, text.toUtf8().constData());
}

} // namespace

CSolvaneInitObject::CSolvaneInitObject(const char* configPath)
    : m_productId(kiv::fourCC("SVpl"))
    , m_vendorId(kiv::fourCC("Kzmo"))
    , m_productVersion(1)
    , m_productCategory(2048)
    , m_inputStemFormat(1)
    , m_outputStemFormat(1)
    , m_sidechainStemFormat(-100)
    , m_numMidiChannels(0)
    , m_reservedText()
    , m_productNames()
    , m_vendorNames()
    , m_auxOutputNames()
    , m_features(0)
{
    setId(kivPlugin::kPluginInfoId);
    kzApplication::setHostQueryCallback(&answerNothing);
    // These names and the initialiser values above stand when readPluginConfig returns false, so
    // its result needs no check here.
    kiv::copyText(m_productNames, sizeof m_productNames, "SV unknown\nUnkn");
    kiv::copyText(m_vendorNames, sizeof m_vendorNames, "Kivvora\nKIV");
    readPluginConfig(configPath);
    new CSolvaneLoggerRegistry(); // becomes the current registry
}

CSolvaneInitObject::~CSolvaneInitObject()
{
    delete kiv::LoggerRegistry::current();
    clearInterfaces();
}

bool CSolvaneInitObject::readPluginConfig(const char* path)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    // Qt's reader replaces the internal document type's entities by their values.
    if (!document.setContent(&file))
        return false;
    const QDomElement info = document.documentElement().firstChildElement(QStringLiteral("Info"));
    if (info.isNull())
        return false;
    QString applicationName = childText(info, "SettingsProductName");
    // An absent SettingsProductName and an empty one look alike here; both fall back to Name.
    if (applicationName.isEmpty())
        applicationName = childText(info, "Name");
    const QDomElement shell = info.firstChildElement(QStringLiteral("Shell"));
    if (shell.isNull())
        return false;

    // The early returns lie behind, so a refused file has changed no field. From here on a child
    // missing from Shell does overwrite its field: a number becomes 0 and does not keep its
    // default.
    m_productId = fourCCOf(childText(shell, "productID"));
    m_vendorId = fourCCOf(childText(shell, "vendorID"));
    m_productVersion = childInt(shell, "productVersion");
    m_inputStemFormat = childInt(shell, "inputStemFormat");
    m_outputStemFormat = childInt(shell, "outputStemFormat");
    m_sidechainStemFormat = childInt(shell, "sidechainStemFormat");
    m_numMidiChannels = childInt(shell, "numMidiChannels");
    m_features = orOfChildren(shell, "feature");
    m_productCategory = orOfChildren(shell, "productCategory");
    m_reservedText[0] = 0;
    copyUtf8(m_productNames, childText(shell, "productNames"));
    copyUtf8(m_vendorNames, childText(shell, "vendorNames"));
    copyUtf8(m_auxOutputNames, childText(shell, "auxOutputNames"));

    file.close();
    // Qt keeps the name past the library's unload: a literal's static data
    // would go with the library.
    QCoreApplication::setOrganizationName(QString::fromLatin1("Kivvora"));
    QCoreApplication::setApplicationName(applicationName);
    return true;
}
