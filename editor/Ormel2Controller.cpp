#include "editor/Ormel2Controller.h"

#include "kivPlugin/InterfaceIds.h"

Ormel2Controller::Ormel2Controller(kiv::INode* rootDspNode, kiv::CInterfaceComponent* instance)
    : kiv::Node(rootDspNode)
    , m_instance(instance)
{
    setName(kNodeName);
    setId(kivPlugin::kProgramListId);
}

Ormel2Controller::~Ormel2Controller() = default;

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
