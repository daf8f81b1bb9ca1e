#pragma once

#include <cstdint>
#include <map>

namespace kiv {

class IObject {
public:
    virtual ~IObject() = default;
};

// A long-lived object that others find at run time by a numeric interface id.
class CInterfaceComponent : public IObject {
public:
    CInterfaceComponent() = default;
    CInterfaceComponent(const CInterfaceComponent&) = delete;
    CInterfaceComponent& operator=(const CInterfaceComponent&) = delete;
    ~CInterfaceComponent() override = default;

    virtual CInterfaceComponent* queryInterface(const int& id);
    virtual CInterfaceComponent* addInterface(CInterfaceComponent* component);
    virtual bool removeInterface(const int& id);
    virtual bool removeInterface(CInterfaceComponent* component);
    virtual void setOwner(CInterfaceComponent* owner);
    virtual bool isTopLevel();
    virtual std::int32_t getId();
    virtual void setId(std::int32_t id);

    CInterfaceComponent* getOwner() const { return m_owner; }

private:
    CInterfaceComponent* m_owner = nullptr;
    std::int32_t m_id = 0;
};

class CInterfaceCompound : public CInterfaceComponent {
public:
    virtual CInterfaceComponent* registerInterface(CInterfaceComponent* component, const int& id) = 0;
    virtual int clearInterfaces() = 0;
};

// Hands out the interfaces of the objects it built. The map holds plain
// pointers: registered components stay owned by whoever created them.
class CMappedInterfaceCompound : public CInterfaceCompound {
public:
    using CInterfaceCompound::removeInterface;

    CInterfaceComponent* queryInterface(const int& id) override;
    CInterfaceComponent* addInterface(CInterfaceComponent* component) override;
    bool removeInterface(const int& id) override;
    bool removeInterface(CInterfaceComponent* component) override;
    CInterfaceComponent* registerInterface(CInterfaceComponent* component, const int& id) override;
    int clearInterfaces() override;

private:
    std::map<std::int32_t, CInterfaceComponent*> m_interfaces;
};

// Asks a component for an interface by id and casts the answer to the class
// the id stands for. Null when nothing answers or the answer is of another kind.
template <class Interface> Interface* queryInterfaceAs(CInterfaceComponent* component, int id)
{
    if (!component)
        return nullptr;
    return dynamic_cast<Interface*>(component->queryInterface(id));
}

} // namespace kiv
