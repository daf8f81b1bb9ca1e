#include "editor/Ormel2Controller.h"

#include "kivPlugin/contracts/InterfaceIds.h"
#include "platform/win/ProgramFilesFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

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

    const QSettings settings;
    const QString folder =
        settings.value(contentSettingsKey(), defaultContentFolder() + QStringLiteral("/Kivvora/Ormel!2")).toString();
    m_contentMissing = !loadContent(folder + QLatin1Char('/'));
}

Ormel2Controller::~Ormel2Controller() = default;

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
