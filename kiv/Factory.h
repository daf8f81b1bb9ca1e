#pragma once

#include <map>
#include <string>
#include <typeinfo>

namespace kiv {

// The process-wide table of creators: one class map per factory type, keyed by
// the factory type's run-time type name. Registrations happen while the
// library loads; later lookups take no lock.
class CFactoryRegistry {
public:
    using Creator = void (*)();
    using ClassMap = std::map<std::string, Creator>;

    static ClassMap& classMap(const char* factoryKey);
};

template <class Base> class CFactory {
public:
    using Creator = Base* (*)();

    static void instance() { map(); }

    static void registerClass(const std::string& name, Creator creator)
    {
        map()[name] = reinterpret_cast<CFactoryRegistry::Creator>(creator);
    }

    static void unregisterClass(const std::string& name) { map().erase(name); }

    // The caller owns the new object; an unknown name answers null.
    static Base* create(const std::string& name)
    {
        auto& classes = map();
        const auto it = classes.find(name);
        if (it == classes.end())
            return nullptr;
        return reinterpret_cast<Creator>(it->second)();
    }

private:
    static CFactoryRegistry::ClassMap& map() { return CFactoryRegistry::classMap(typeid(CFactory).name()); }
};

template <class Base, class Arg> class CFactory1 {
public:
    using Creator = Base* (*)(Arg);

    static void instance() { map(); }

    static void registerClass(const std::string& name, Creator creator)
    {
        map()[name] = reinterpret_cast<CFactoryRegistry::Creator>(creator);
    }

    static void unregisterClass(const std::string& name) { map().erase(name); }

    static Base* create(const std::string& name, Arg argument)
    {
        auto& classes = map();
        const auto it = classes.find(name);
        if (it == classes.end())
            return nullptr;
        return reinterpret_cast<Creator>(it->second)(argument);
    }

private:
    static CFactoryRegistry::ClassMap& map() { return CFactoryRegistry::classMap(typeid(CFactory1).name()); }
};

// Registers a creator while the library loads and removes it again at exit.
template <class Factory> class CFactoryRegistration {
public:
    CFactoryRegistration(std::string name, typename Factory::Creator creator)
        : m_name(std::move(name))
    {
        Factory::registerClass(m_name, creator);
    }
    ~CFactoryRegistration() { Factory::unregisterClass(m_name); }

    CFactoryRegistration(const CFactoryRegistration&) = delete;
    CFactoryRegistration& operator=(const CFactoryRegistration&) = delete;

    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

} // namespace kiv
