/*
 * Describes buses and the component that owns them. Bus holds what audio and event buses share,
 * while AudioBus and EventBus supply the channel count, one from its speaker arrangement and the
 * other from a number fixed at construction. A subclass of Component calls the add methods in the
 * order in which the host is to index the buses; the host then reads and switches them by media
 * type, direction and index.
 */
#pragma once

#include "platform/vst3/ComponentBase.h"
#include "platform/vst3/Processor.h"

#include <memory>
#include <string>
#include <vector>

namespace vst3 {

class Bus {
public:
    Bus(const std::u16string& name, BusType busType, uint32 flags);
    // Virtual because the component's lists delete audio and event buses through pointers to Bus.
    virtual ~Bus() = default;

    const std::u16string& getName() const { return m_name; }
    BusType getBusType() const { return m_busType; }
    uint32 getFlags() const { return m_flags; }
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    virtual int32 getChannelCount() const = 0;
    void getInfo(BusInfo& info) const;

private:
    std::u16string m_name;
    BusType m_busType;
    uint32 m_flags;
    // The constructor replaces this default with the kDefaultActive bit of the flags.
    bool m_active = false;
};

class AudioBus : public Bus {
public:
    AudioBus(const std::u16string& name, BusType busType, uint32 flags, SpeakerArrangement arrangement);

    SpeakerArrangement getArrangement() const { return m_arrangement; }
    void setArrangement(SpeakerArrangement arrangement) { m_arrangement = arrangement; }
    // Worked out from the arrangement on each call, so it cannot go stale after setArrangement.
    // The vst3:: prefix is needed because the member of the same name hides the free function.
    int32 getChannelCount() const override { return vst3::getChannelCount(m_arrangement); }

private:
    SpeakerArrangement m_arrangement;
};

// An event bus's channel count is its number of MIDI channels.
class EventBus : public Bus {
public:
    EventBus(const std::u16string& name, BusType busType, uint32 flags, int32 channelCount);

    int32 getChannelCount() const override { return m_channelCount; }

private:
    int32 m_channelCount;
};

// The processor-side component: bus lists with their infos and activation,
// the controller's class id, I/O mode and routing answers.
class Component : public ComponentBase, public IComponent {
public:
    tresult queryInterface(const TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    tresult getControllerClassId(TUID classId) override;
    tresult setIoMode(IoMode mode) override;
    int32 getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult setActive(TBool state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;

    // An all-zero id makes getControllerClassId answer kResultFalse.
    void setControllerClass(const TUID cid);

    // The first bus added gets index 0, the next index 1. The component owns the bus; the returned
    // pointer stays good while more are added, until removeAllBusses or destruction.
    AudioBus* addAudioInput(const std::u16string& name, SpeakerArrangement arrangement,
        BusType busType = BusTypes::kMain, uint32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const std::u16string& name, SpeakerArrangement arrangement,
        BusType busType = BusTypes::kMain, uint32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput(const std::u16string& name, int32 channels = 16, BusType busType = BusTypes::kMain,
        uint32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const std::u16string& name, int32 channels = 16, BusType busType = BusTypes::kMain,
        uint32 flags = BusInfo::kDefaultActive);
    // Destroys the buses, so pointers from the add methods and getBus must not be used afterwards.
    void removeAllBusses();

    // Null for a bad type, direction or index.
    Bus* getBus(MediaType type, BusDirection dir, int32 index) const;
    AudioBus* getAudioBus(BusDirection dir, int32 index) const;

protected:
    Component() = default;

private:
    using BusList = std::vector<std::unique_ptr<Bus>>;

    // Null for a type other than audio or event, or a direction other than input or output.
    const BusList* busList(MediaType type, BusDirection dir) const;

    TUID m_controllerClass = {};
    BusList m_audioInputs;
    BusList m_audioOutputs;
    BusList m_eventInputs;
    BusList m_eventOutputs;
};

} // namespace vst3
