/*
 * Presents a VST 3 processor and controller to a VST 2 host and adds the instrument's own host
 * calls to Vst2Wrapper. create makes the processor, gives it the host callback, finds or makes the
 * controller, then builds and initialises the wrapper. Later calls go to m_process or to an
 * optional interface asked of the controller; the program, editor, state and parameter calls have
 * a fallback when that is absent. m_process is null when the processor is no KivVstProcess, so
 * each use tests it. Host texts and program names are handed out as pointers into member buffers,
 * which later requests overwrite.
 */
#include "host/KivVst2Wrapper.h"

#include "host/KivVstFactory.h"
#include "host/KivVstProcess.h"
#include "host/Vst2Text.h"
#include "host/VstIdentifiers.h"
#include "platform/vst2/Opcodes.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace vst2;
using namespace vst3;

namespace {

// How a rule's text meets the product name: under Equal, "wavelab" misses the "WaveLab" rule;
// under ContainsIgnoringCase, "My Cubase" meets "cubase".
enum class Match { EqualIgnoringCase, ContainsIgnoringCase, Equal };

struct HostRule {
    const char* text;
    Match match;
    int32 type;
};

// In this order; the first match decides.
constexpr HostRule kHostRules[] = {
    {"Qel", Match::EqualIgnoringCase, 0},
    {"Tembrel", Match::EqualIgnoringCase, 0},
    {"Jox", Match::EqualIgnoringCase, 4},
    {"cubase", Match::ContainsIgnoringCase, 2},
    {"WaveLab", Match::Equal, 3},
    {"WaveLab Elements", Match::Equal, 3},
    {"Symbiosis", Match::Equal, 5},
};

// Codes are compared as whole integers, so each accepted spelling needs its own constant.
constexpr int32 kPax = fourCharCode("Pax!");
constexpr int32 kPaxUpper = fourCharCode("PAX!");
constexpr int32 kQel = fourCharCode("Qel!");
constexpr int32 kQelUpper = fourCharCode("QEL!");
constexpr int32 kKiv = fourCharCode("kivR");
constexpr int32 kSteinberg = fourCharCode("stCA");
constexpr int32 kSteinbergLower = fourCharCode("stCa");
constexpr intptr kProgramNameRequest = fourCharCode("gNAM");

// The factory's vendor is taken first and gives way to the class's own unless that is empty.
// Without IPluginFactory2 or a class with this cid, the name, subcategories and version keep their
// defaults.
Vst2Wrapper::ClassDescription describeClass(IPluginFactory* factory, const TUID cid)
{
    Vst2Wrapper::ClassDescription description;
    std::memcpy(description.processorCid, cid, sizeof(TUID));
    PFactoryInfo info{};
    // strnlen stops at the field's size, so a field filled to its last byte without a terminator
    // is not read past its end.
    if (factory->getFactoryInfo(&info) == kResultOk)
        description.vendor.assign(info.vendor, strnlen(info.vendor, sizeof info.vendor));
    const IPtr<IPluginFactory2> factory2 = queryAs<IPluginFactory2>(factory);
    for (int32 i = 0; factory2 && i < factory->countClasses(); ++i) {
        PClassInfo2 classInfo{};
        if (factory2->getClassInfo2(i, &classInfo) != kResultOk || !uidEquals(classInfo.cid, cid))
            continue;
        description.name.assign(classInfo.name, strnlen(classInfo.name, sizeof classInfo.name));
        description.subCategories.assign(
            classInfo.subCategories, strnlen(classInfo.subCategories, sizeof classInfo.subCategories));
        const std::string classVendor(classInfo.vendor, strnlen(classInfo.vendor, sizeof classInfo.vendor));
        if (!classVendor.empty())
            description.vendor = classVendor;
        const std::string version(classInfo.version, strnlen(classInfo.version, sizeof classInfo.version));
        description.vendorVersion = vendorVersionOf(version.c_str());
        break;
    }
    return description;
}

} // namespace

// Packs up to four dotted numbers into one byte each, the first in the top byte: "2.1.3" gives
// 0x02010300. Other characters after a part's digits are skipped up to the next dot.
int32 vendorVersionOf(const char* text)
{
    std::uint32_t packed = 0;
    const char* at = text ? text : "";
    for (int part = 0; part < 4; ++part) {
        std::uint32_t number = 0;
        bool digits = false;
        for (; *at >= '0' && *at <= '9'; ++at) {
            // The mask keeps the sum within 32 bits for any number of digits and leaves the low
            // byte right; 300 ends up packed as 44.
            number = (number * 10 + static_cast<std::uint32_t>(*at - '0')) & 0xFFFFFF;
            digits = true;
        }
        // Only a first part without digits counts as 1: null or empty text gives 0x01000000, while
        // "0.9" keeps its 0.
        if (part == 0 && !digits)
            number = 1;
        packed |= (number & 0xFF) << (24 - 8 * part);
        while (*at && *at != '.')
            ++at;
        if (*at != '.')
            break;
        ++at;
    }
    return static_cast<int32>(packed);
}

// A null name is taken as empty, which fits no rule and so answers kOtherHost.
int32 KIVVst2Wrapper::classifyHost(const char* productName)
{
    const std::string name = productName ? productName : "";
    for (const HostRule& rule : kHostRules) {
        const bool matches = rule.match == Match::Equal ? name == rule.text
            : rule.match == Match::EqualIgnoringCase    ? kivvst::equalsIgnoringCase(name.c_str(), rule.text)
                                                        : kivvst::containsIgnoringCase(name, rule.text);
        if (matches)
            return rule.type;
    }
    return kOtherHost;
}

KIVVst2Wrapper::KIVVst2Wrapper(IAudioProcessor* processor, IEditController* controller, HostCallback callback,
    int32 uniqueId, ClassDescription description)
    : Vst2Wrapper(processor, controller, callback, uniqueId, std::move(description))
    , m_process(dynamic_cast<KivVstProcess*>(processor))
{ }

KIVVst2Wrapper* KIVVst2Wrapper::create(
    IPluginFactory* factory, const TUID processorCid, int32 uniqueId, HostCallback callback)
{
    if (!factory)
        return nullptr;
    void* obj = nullptr;
    if (factory->createInstance(processorCid, IAudioProcessor::iid, &obj) != kResultOk || !obj)
        return nullptr;
    const auto processor = IPtr<IAudioProcessor>::adopt(static_cast<IAudioProcessor*>(obj));
    // The processor has the host callback before anything else happens to it.
    if (auto* const process = dynamic_cast<KivVstProcess*>(processor.get()))
        process->setVst2HostCallback(callback);

    // One object may be both processor and controller. Otherwise the component names its
    // controller class, and the same factory makes it.
    IPtr<IEditController> controller = queryAs<IEditController>(processor.get());
    if (!controller) {
        const IPtr<IComponent> component = queryAs<IComponent>(processor.get());
        TUID controllerCid = {};
        obj = nullptr;
        if (!component || component->getControllerClassId(controllerCid) != kResultOk ||
            factory->createInstance(controllerCid, IEditController::iid, &obj) != kResultOk || !obj)
            return nullptr;
        controller = IPtr<IEditController>::adopt(static_cast<IEditController*>(obj));
    }

    auto* const wrapper =
        new KIVVst2Wrapper(processor.get(), controller.get(), callback, uniqueId, describeClass(factory, processorCid));
    if (!wrapper->init()) {
        wrapper->release();
        return nullptr;
    }
    // Only a wrapper whose init succeeded gets this far, so the process object is never handed the
    // effect of one that is released above.
    if (const IPtr<IVstPostInit> postInit = queryAs<IVstPostInit>(controller.get()))
        postInit->postInit();
    if (wrapper->m_process)
        wrapper->m_process->setVst2Effect(wrapper->effect());
    return wrapper;
}

KIVVst2Wrapper* createVst2PluginFromConfig(HostCallback callback)
{
    // Must come first: the class id and unique id passed to create are read here.
    kivvst::readVstIdentifiers();
    const kivvst::VstIdentifiers& ids = kivvst::vstIdentifiers();
    // The wrapper's sides keep what they need; the factory goes with this call.
    const auto factory = IPtr<IPluginFactory>::adopt(GetPluginFactory());
    return KIVVst2Wrapper::create(factory.get(), ids.processorCid, ids.vst2UniqueId, callback);
}

tresult KIVVst2Wrapper::queryInterface(const TUID queriedIid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (offerInterface<IVstHostVendorSpecific>(this, queriedIid, obj) ||
        offerInterface<IVstSetCurrentProgram>(this, queriedIid, obj) ||
        offerInterface<IVstHostType>(this, queriedIid, obj))
        return kResultOk;
    return Vst2Wrapper::queryInterface(queriedIid, obj);
}

// The host is asked on each call, but the exchange stores a class only while m_hostType is
// kUnclassified. The first one stored stands, and threads that race here get the same answer. The
// local buffer leaves a text handed out by hostString untouched.
int32 KIVVst2Wrapper::getHostType()
{
    char product[kHostTextBuffer] = {};
    callHost(audioMasterGetProductString, 0, 0, product);
    product[kHostTextBuffer - 1] = 0;
    int32 expected = kUnclassified;
    m_hostType.compare_exchange_strong(expected, classifyHost(product));
    return m_hostType.load();
}

void KIVVst2Wrapper::setCurrentProgram(int32 program)
{
    setCurrentProgramNumber(program);
}

std::intptr_t KIVVst2Wrapper::hostVendorSpecific(int32 index, std::intptr_t value, void* ptr, float opt)
{
    return callHost(audioMasterVendorSpecific, index, value, ptr, opt);
}

// An answer of 0 counts as no text, whatever the host wrote. Vendor and product share this buffer,
// so a caller must copy one before asking for the other.
const char* KIVVst2Wrapper::hostString(int32 opcode)
{
    std::memset(m_hostText, 0, sizeof m_hostText);
    if (!callHost(opcode, 0, 0, m_hostText))
        m_hostText[0] = 0;
    m_hostText[kHostTextBuffer - 1] = 0;
    return m_hostText;
}

const char* KIVVst2Wrapper::getHostVendorString()
{
    return hostString(audioMasterGetVendorString);
}

const char* KIVVst2Wrapper::getHostProductString()
{
    return hostString(audioMasterGetProductString);
}

int32 KIVVst2Wrapper::canDo(const char* text)
{
    if (kivvst::equalsIgnoringCase(text, "hasPaxExtensions"))
        return static_cast<int32>(kivvst::kPaxHandshake);
    if (kivvst::equalsIgnoringCase(text, "sendSysexToHavrok"))
        return hasEventOutput() ? kCanDoYes : kCanDoNo;
    return Vst2Wrapper::canDo(text);
}

intptr KIVVst2Wrapper::vendorSpecific(int32 index, intptr value, void* ptr, float opt)
{
    const bool pax = index == kPax || index == kPaxUpper;
    // Tested before the branch below, which would pass this request to m_process like any other
    // with these indexes.
    if (pax && value == kProgramNameRequest)
        return programNameRequest(opt, ptr);
    if (pax || index == kQel || index == kQelUpper || index == kKiv)
        return m_process ? m_process->vendorSpecific(index, value, ptr, opt) : 0;
    if (index == kSteinberg || index == kSteinbergLower)
        return Vst2Wrapper::vendorSpecific(index, value, ptr, opt);
    return 0;
}

intptr KIVVst2Wrapper::programNameRequest(float opt, void* ptr)
{
    // Converting a float outside int32's range is undefined, and 2147483647 would round up to 2^31
    // as a float, letting that value through. 12.7 gives program 12; NaN, infinity and larger
    // magnitudes give -1.
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    const int32 program = std::isfinite(opt) && std::fabs(opt) <= kLimit ? static_cast<int32>(opt) : -1;
    std::memset(m_programName, 0, sizeof m_programName);
    if (const IPtr<IVstGetProgramName> names = queryAs<IVstGetProgramName>(controller())) {
        uint32 size = kProgramNameBuffer;
        names->getProgramName(program, m_programName, &size, true, true);
    } else {
        // Here -1 stands for the current program; the controller above is given the -1 itself.
        kivvst::copyUtf8(
            m_programName, kProgramNameBuffer - 1, programName(program == -1 ? currentProgram() : program));
    }
    m_programName[kProgramNameBuffer - 1] = 0;
    // The host gets the address of the member buffer, not a copy; the next name request changes
    // the text behind it.
    if (ptr)
        *static_cast<char**>(ptr) = m_programName;
    return kivvst::kKivHandshake;
}

void KIVVst2Wrapper::setProgram(int32 program)
{
    const int32 before = currentProgram();
    if (const IPtr<IVstProgramChange> programs = queryAs<IVstProgramChange>(controller())) {
        // The number changes before the controller is asked. If the controller refuses,
        // setProgramThroughParameter runs with the new number already in place; without the
        // interface it runs with the old one.
        setCurrentProgramNumber(program);
        if (programs->setProgram(program))
            return;
    }
    // A change nobody took leaves the program the host sees as it was.
    if (!setProgramThroughParameter(program))
        setCurrentProgramNumber(before);
}

bool KIVVst2Wrapper::hasEditor()
{
    if (const IPtr<IKivVstHasEditor> editor = queryAs<IKivVstHasEditor>(controller()))
        return editor->hasEditor();
    return Vst2Wrapper::hasEditor();
}

tresult KIVVst2Wrapper::restoreComponentState(IBStream* state, bool isPreset)
{
    return m_process ? m_process->setState(state, isPreset) : Vst2Wrapper::restoreComponentState(state, isPreset);
}

bool KIVVst2Wrapper::fillParameterProperties(int32 index, VstParameterProperties& properties)
{
    // A refusal here still falls through to the base class, whereas in hasEditor the controller's
    // answer is final, even when it is false.
    if (const IPtr<IVstParameterProperties> answers = queryAs<IVstParameterProperties>(controller())) {
        if (answers->getParameterProperties(index, &properties) == kResultOk)
            return true;
    }
    return Vst2Wrapper::fillParameterProperties(index, properties);
}
