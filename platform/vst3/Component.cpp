/*
 * Keeps a processor's audio and event buses in four lists and answers the host's questions about
 * them. The add methods fill the lists, and busList picks one by media type and direction;
 * counting, lookup, info and activation go through it, so bad arguments are caught in one place.
 * Initialize and terminate take and drop the host context and leave the buses alone. State,
 * routing and I/O mode answer kNotImplemented unless a subclass overrides them.
 */
#include "platform/vst3/Component.h"

#include "platform/vst3/Strings.h"

#include <cstring>

namespace vst3 {

// The active state starts from the kDefaultActive bit. activateBus later changes m_active alone,
// so the flags reported to the host still show the default.
Bus::Bus(const std::u16string& name, BusType busType, uint32 flags)
    : m_name(name)
    , m_busType(busType)
    , m_flags(flags)
    , m_active((flags & BusInfo::kDefaultActive) != 0)
{ }

// Fills in what the bus knows about itself; getBusInfo adds media type and direction, which the
// bus does not store.
void Bus::getInfo(BusInfo& info) const
{
    info.channelCount = getChannelCount();
    copyString128(info.name, m_name);
    info.busType = m_busType;
    info.flags = m_flags;
}

AudioBus::AudioBus(const std::u16string& name, BusType busType, uint32 flags, SpeakerArrangement arrangement)
    : Bus(name, busType, flags)
    , m_arrangement(arrangement)
{ }

EventBus::EventBus(const std::u16string& name, BusType busType, uint32 flags, int32 channelCount)
    : Bus(name, busType, flags)
    , m_channelCount(channelCount)
{ }

tresult Component::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IComponent, IConnectionPoint>(this, queriedIid, obj);
}

tresult Component::initialize(FUnknown* context)
{
    return takeHostContext(context);
}

tresult Component::terminate()
{
    // The peer is kept here; disconnect or the destructor releases it.
    releaseHostContext();
    return kResultOk;
}

void Component::setControllerClass(const TUID cid)
{
    std::memcpy(m_controllerClass, cid, sizeof m_controllerClass);
}

tresult Component::getControllerClassId(TUID classId)
{
    if (!classId)
        return kInvalidArgument;
    if (uidIsZero(m_controllerClass))
        return kResultFalse;
    std::memcpy(classId, m_controllerClass, sizeof m_controllerClass);
    return kResultOk;
}

tresult Component::setIoMode(IoMode)
{
    return kNotImplemented;
}

const Component::BusList* Component::busList(MediaType type, BusDirection dir) const
{
    const bool input = dir == BusDirections::kInput;
    // Tested first, so a value that is neither input nor output cannot fall through to the output
    // lists.
    if (!input && dir != BusDirections::kOutput)
        return nullptr;
    if (type == MediaTypes::kAudio)
        return input ? &m_audioInputs : &m_audioOutputs;
    if (type == MediaTypes::kEvent)
        return input ? &m_eventInputs : &m_eventOutputs;
    return nullptr;
}

int32 Component::getBusCount(MediaType type, BusDirection dir)
{
    const BusList* list = busList(type, dir);
    // A bad type or direction counts as 0, the same as an empty list.
    return list ? static_cast<int32>(list->size()) : 0;
}

Bus* Component::getBus(MediaType type, BusDirection dir, int32 index) const
{
    const BusList* list = busList(type, dir);
    // The sign test comes before the cast, since -1 as std::size_t would be a huge number. With
    // two buses, indexes 0 and 1 pass and 2 gives null.
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size())
        return nullptr;
    return (*list)[static_cast<std::size_t>(index)].get();
}

AudioBus* Component::getAudioBus(BusDirection dir, int32 index) const
{
    // The cast holds because the audio lists receive nothing but AudioBus objects; a null from
    // getBus stays null.
    return static_cast<AudioBus*>(getBus(MediaTypes::kAudio, dir, index));
}

tresult Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    const Bus* b = getBus(type, dir, index);
    if (!b)
        return kInvalidArgument;
    bus.mediaType = type;
    bus.direction = dir;
    b->getInfo(bus);
    return kResultOk;
}

tresult Component::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

tresult Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    Bus* b = getBus(type, dir, index);
    if (!b)
        return kInvalidArgument;
    b->setActive(state != 0);
    return kResultOk;
}

tresult Component::setActive(TBool)
{
    // Accepts either state without recording it; a subclass that must prepare or free resources
    // overrides this.
    return kResultOk;
}

tresult Component::setState(IBStream*)
{
    return kNotImplemented;
}

tresult Component::getState(IBStream*)
{
    return kNotImplemented;
}

AudioBus* Component::addAudioInput(
    const std::u16string& name, SpeakerArrangement arrangement, BusType busType, uint32 flags)
{
    m_audioInputs.push_back(std::make_unique<AudioBus>(name, busType, flags, arrangement));
    return static_cast<AudioBus*>(m_audioInputs.back().get());
}

AudioBus* Component::addAudioOutput(
    const std::u16string& name, SpeakerArrangement arrangement, BusType busType, uint32 flags)
{
    m_audioOutputs.push_back(std::make_unique<AudioBus>(name, busType, flags, arrangement));
    return static_cast<AudioBus*>(m_audioOutputs.back().get());
}

EventBus* Component::addEventInput(const std::u16string& name, int32 channels, BusType busType, uint32 flags)
{
    m_eventInputs.push_back(std::make_unique<EventBus>(name, busType, flags, channels));
    return static_cast<EventBus*>(m_eventInputs.back().get());
}

EventBus* Component::addEventOutput(const std::u16string& name, int32 channels, BusType busType, uint32 flags)
{
    m_eventOutputs.push_back(std::make_unique<EventBus>(name, busType, flags, channels));
    return static_cast<EventBus*>(m_eventOutputs.back().get());
}

void Component::removeAllBusses()
{
    m_audioInputs.clear();
    m_audioOutputs.clear();
    m_eventInputs.clear();
    m_eventOutputs.clear();
}

} // namespace vst3
