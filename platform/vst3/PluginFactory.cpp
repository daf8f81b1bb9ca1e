/*
 * Keeps a module's factory description and its list of registered classes, and answers a host's
 * queries from them. makeClassInfo2 builds a class record with texts cut to fit, registerClass
 * stores it beside its creator, and the class info calls copy that stored record out in the shape
 * asked for. createInstance looks the record up by class id instead of by index, then trades the
 * creator's object for the interface requested. Registration order is the index order a host sees.
 */
#include "platform/vst3/PluginFactory.h"

#include "platform/vst3/Strings.h"

#include <cstring>

namespace vst3 {

namespace {

// Cuts UTF-8 only at character boundaries, so a cut name stays valid text.
void copyUtf8(char8* dst, std::size_t capacity, const char* src)
{
    copyString(dst, capacity, src);
    if (!src || capacity == 0)
        return;
    // When the text fits, src[n] is the terminator and the loop does nothing. Example: capacity 4
    // and the bytes 61 62 C3 A9 copy three bytes; src[3] is A9, a continuation byte, so n drops to
    // 2, where src[2] is the lead byte C3, and "ab" remains.
    std::size_t n = std::strlen(dst);
    // src[n] is the first byte left out; a continuation byte there means the
    // last character was split.
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
        --n;
    dst[n] = 0;
}

// What every class info starts with: id, cardinality and category.
template <class Info> void copyClassHeader(const PClassInfo2& from, Info& to)
{
    // This resets the whole record, so it has to run before the caller fills any other field.
    to = Info{};
    std::memcpy(to.cid, from.cid, sizeof to.cid);
    to.cardinality = from.cardinality;
    std::memcpy(to.category, from.category, sizeof to.category);
}

} // namespace

PClassInfo2 makeClassInfo2(const TUID cid, int32 cardinality, const char* category, const char* name, uint32 classFlags,
    const char* subCategories, const char* vendor, const char* version, const char* sdkVersion)
{
    // Zeroing first leaves no undefined bytes behind the terminators, which matters because whole
    // records are copied out to the host. A null text gives an empty field.
    PClassInfo2 info{};
    std::memcpy(info.cid, cid, sizeof info.cid);
    info.cardinality = cardinality;
    copyUtf8(info.category, sizeof info.category, category);
    copyUtf8(info.name, sizeof info.name, name);
    info.classFlags = classFlags;
    copyUtf8(info.subCategories, sizeof info.subCategories, subCategories);
    copyUtf8(info.vendor, sizeof info.vendor, vendor);
    copyUtf8(info.version, sizeof info.version, version);
    copyUtf8(info.sdkVersion, sizeof info.sdkVersion, sdkVersion);
    return info;
}

PluginFactory::PluginFactory(const char* vendor, const char* url, const char* email, int32 flags)
{
    m_info = PFactoryInfo{};
    copyUtf8(m_info.vendor, sizeof m_info.vendor, vendor);
    copyUtf8(m_info.url, sizeof m_info.url, url);
    copyUtf8(m_info.email, sizeof m_info.email, email);
    m_info.flags = flags;
}

PluginFactory::~PluginFactory()
{
    if (m_hostContext)
        m_hostContext->release();
}

bool PluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context)
{
    if (!create)
        return false;
    // Ids must stay unique because createInstance stops at the first match; a second entry with
    // the same id could never be created.
    for (const ClassEntry& existing : m_classes) {
        if (uidEquals(existing.info.cid, info.cid))
            return false;
    }
    m_classes.push_back({info, create, context});
    return true;
}

tresult PluginFactory::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IPluginFactory3>(this, queriedIid, obj);
}

const PluginFactory::ClassEntry* PluginFactory::entry(int32 index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_classes.size())
        return nullptr;
    // The pointer leads into the vector, so it holds only until the next registerClass, which may
    // move the entries.
    return &m_classes[static_cast<std::size_t>(index)];
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    *info = m_info;
    return kResultOk;
}

int32 PluginFactory::countClasses()
{
    return static_cast<int32>(m_classes.size());
}

tresult PluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    const ClassEntry* e = entry(index);
    if (!info || !e)
        return kInvalidArgument;
    copyClassHeader(e->info, *info);
    std::memcpy(info->name, e->info.name, sizeof info->name);
    return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const ClassEntry* e = entry(index);
    if (!info || !e)
        return kInvalidArgument;
    *info = e->info;
    return kResultOk;
}

tresult PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const ClassEntry* e = entry(index);
    if (!info || !e)
        return kInvalidArgument;
    copyClassHeader(e->info, *info);
    // The 64 counts UTF-16 units including the terminator, so at most 63 units of text arrive.
    // subCategories stays 8-bit in this shape too and is copied as bytes.
    copyUtf8ToUtf16(info->name, 64, e->info.name);
    info->classFlags = e->info.classFlags;
    std::memcpy(info->subCategories, e->info.subCategories, sizeof info->subCategories);
    copyUtf8ToUtf16(info->vendor, 64, e->info.vendor);
    copyUtf8ToUtf16(info->version, 64, e->info.version);
    copyUtf8ToUtf16(info->sdkVersion, 64, e->info.sdkVersion);
    return kResultOk;
}

tresult PluginFactory::createInstance(FIDString cid, FIDString createdIid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !createdIid)
        return kInvalidArgument;
    for (const ClassEntry& e : m_classes) {
        if (!uidEquals(e.info.cid, cid))
            continue;
        FUnknown* instance = e.create(e.context);
        if (!instance)
            return kNoInterface;
        // The creation reference goes; the answer carries the query's own.
        const tresult result = instance->queryInterface(createdIid, obj);
        // After a failed query this gives up the creator's reference, so an object nobody else
        // holds is destroyed here and not leaked.
        instance->release();
        // Whatever code the query gave, the caller sees kNoInterface and a null pointer.
        if (result != kResultOk) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

tresult PluginFactory::setHostContext(FUnknown* context)
{
    // The new context gains its reference before the old one loses its own: if both are the same
    // object, the reverse order could destroy it in between. Null just clears the stored context.
    if (context)
        context->addRef();
    if (m_hostContext)
        m_hostContext->release();
    m_hostContext = context;
    return kResultOk;
}

} // namespace vst3
