/*
 * Lets objects be found at run time by number. A plain component answers only to its own id and
 * refuses to hold others, while the mapped compound also looks in a table of registered
 * components. The table neither owns its entries nor sets their owner, so a component must be
 * removed before it is destroyed.
 */
#include "kiv/Component.h"

namespace kiv {

CInterfaceComponent* CInterfaceComponent::queryInterface(const int& id)
{
    return id == m_id ? this : nullptr;
}

CInterfaceComponent* CInterfaceComponent::addInterface(CInterfaceComponent*)
{
    return nullptr;
}

bool CInterfaceComponent::removeInterface(const int&)
{
    return false;
}

bool CInterfaceComponent::removeInterface(CInterfaceComponent*)
{
    return false;
}

void CInterfaceComponent::setOwner(CInterfaceComponent* owner)
{
    m_owner = owner;
}

bool CInterfaceComponent::isTopLevel()
{
    return m_owner == nullptr || m_owner == this;
}

std::int32_t CInterfaceComponent::getId()
{
    return m_id;
}

void CInterfaceComponent::setId(std::int32_t id)
{
    m_id = id;
}

CInterfaceComponent* CMappedInterfaceCompound::queryInterface(const int& id)
{
    // The compound's own id wins over an entry registered under the same number.
    if (id == getId())
        return this;
    const auto it = m_interfaces.find(id);
    return it == m_interfaces.end() ? nullptr : it->second;
}

CInterfaceComponent* CMappedInterfaceCompound::registerInterface(CInterfaceComponent* component, const int& id)
{
    // emplace does not overwrite: a second component under a taken id gets null, and the first
    // stays registered.
    return m_interfaces.emplace(id, component).second ? component : nullptr;
}

CInterfaceComponent* CMappedInterfaceCompound::addInterface(CInterfaceComponent* component)
{
    if (!component)
        return nullptr;
    // The id is read once, here; a later setId on the component does not move its entry.
    return registerInterface(component, component->getId());
}

bool CMappedInterfaceCompound::removeInterface(const int& id)
{
    return m_interfaces.erase(id) > 0;
}

bool CMappedInterfaceCompound::removeInterface(CInterfaceComponent* component)
{
    // Removes whatever is mapped under the component's id; the pointer itself
    // is not compared.
    return component && removeInterface(component->getId());
}

int CMappedInterfaceCompound::clearInterfaces()
{
    const int count = static_cast<int>(m_interfaces.size());
    m_interfaces.clear();
    return count;
}

} // namespace kiv
