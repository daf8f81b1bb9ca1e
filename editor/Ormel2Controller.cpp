#include "editor/Ormel2Controller.h"

#include "kivPlugin/contracts/InterfaceIds.h"
#include "platform/win/ProgramFilesFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace {

// QSettings opens its files as it is made, and opening a FIFO waits for a
// writer to come: any settings file that is not a regular file would hold
// the host here. True when every file the default settings read is a
// regular file or missing.
bool settingsFilesAreFiles()
{
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        // A name no product uses reads no file and tells the scope's folder.
        const QSettings probe(QSettings::NativeFormat, scope, QStringLiteral("Ormel2 settings folder probe"));
        const QString folder = QFileInfo(probe.fileName()).path();
        for (const QString& name : {organization + QLatin1Char('/') + application, organization}) {
            const QFileInfo file(folder + QLatin1Char('/') + name + QStringLiteral(".conf"));
            if (file.exists() && !file.isFile())
                return false;
        }
    }
    return true;
}

} // namespace

QString defaultContentFolder()
{
    return platform::win::programFilesFolder();
}

Ormel2Controller::Ormel2Controller(kiv::INode* rootDspNode, kiv::CInterfaceComponent* instance)
    : kiv::Node(rootDspNode)
    , m_rootContent(dynamic_cast<kivPlugin::IRootContent*>(rootDspNode))
    , m_instance(instance)
{
    setName(kNodeName);
    setId(kivPlugin::kProgramListId);

    QString folder = defaultContentFolder() + QStringLiteral("/Kivvora/Ormel!2");
    if (settingsFilesAreFiles())
        folder = QSettings().value(contentSettingsKey(), folder).toString();
    m_contentMissing = !loadContent(folder + QLatin1Char('/'));
}

Ormel2Controller::~Ormel2Controller()
{
    // The editor deletes the preset menu; when it went first there is nothing to clear.
    if (m_patchMenu)
        m_patchMenu->clear();
    delete m_partLoadMenu.data();
}

void Ormel2Controller::setPartLoadMenu(QMenu* menu)
{
    if (m_partLoadMenu != menu)
        delete m_partLoadMenu.data();
    m_partLoadMenu = menu;
}

bool Ormel2Controller::loadContent(const QString& folder)
{
    const QString path = folder + QLatin1String(kContentFileName);
    if (!m_rootContent || !QFileInfo(path).isFile())
        return false;
    return m_rootContent->openContent(path.toUtf8().constData(), kContentListingName);
}

bool Ormel2Controller::getProgramName(unsigned int, char* buffer, unsigned int* size)
{
    if (buffer && size && *size > 0)
        buffer[0] = '\0';
    return false;
}

bool Ormel2Controller::getProgramFullName(unsigned int index, char* buffer, unsigned int* size)
{
    return getProgramName(index, buffer, size);
}

void Ormel2Controller::programChange(int index)
{
    m_lastProgram = index;
}
