// The VST2 adapter's parameters, programs and chunks.

#include "host/Vst2HostObjects.h"
#include "host/Vst2Text.h"
#include "host/Vst2Wrapper.h"
#include "platform/vst2/Opcodes.h"
#include "platform/vst3/MemoryStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace vst2;
using namespace vst3;

namespace {

// Longest texts written into the host's buffers (a NUL follows). Names may
// run past the interface's 8 characters, as hosts expect of VST3 adapters,
// but stay within 32 bytes.
constexpr std::size_t kNameBytes = 31;
// These two leave the terminating NUL out of the count, as kNameBytes does.
constexpr std::size_t kLabelBytes = kVstMaxParamStrLen;
constexpr std::size_t kDisplayBytes = kVstMaxParamStrLen;
constexpr std::size_t kProgramNameBytes = kVstMaxProgNameLen;
// The host's text for effString2Parameter is read up to this many characters.
constexpr std::size_t kMaxParameterText = 1023;

constexpr int kBitsPerWord = 64;

// Lowest byte first whatever the machine's byte order: 258 becomes 02 01 and six zero bytes.
void writeInt64(char* at, int64 value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Undoes writeInt64. Going through unsigned char keeps a byte such as 0xFF from sign-extending
// into all the higher bits.
int64 readInt64(const char* at)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return static_cast<int64>(bits);
}

} // namespace

// Splits the controller's parameters into those the host sees, numbered by their place in
// m_exported, and the bypass and program-change ones, which get only a slot. The slot arrays are
// then replaced along with anything queued in them, so no other thread may use the queue
// meanwhile.
void Vst2Wrapper::readParameters()
{
    m_exported.clear();
    m_indexById.clear();
    const int32 count = std::max<int32>(m_controller->getParameterCount(), 0);
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (m_controller->getParameterInfo(i, info) != kResultOk)
            continue;
        if (info.flags & ParameterInfo::kIsBypass) {
            if (m_bypassId == kNoParamId)
                m_bypassId = info.id;
            continue;
        }
        if (info.flags & ParameterInfo::kIsProgramChange) {
            if (m_programChangeId == kNoParamId && info.unitId == kRootUnitId) {
                m_programChangeId = info.id;
                m_programChangeSteps = info.stepCount;
            }
            continue;
        }
        // Hidden parameters are the processor's own business (the MIDI
        // controllers reach it as events here).
        if (info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden))
            continue;
        // The size before push_back is the index the new entry is about to get, so these two lines
        // must keep their order.
        m_indexById.emplace_back(info.id, static_cast<int32>(m_exported.size()));
        m_exported.push_back({info.id, i, info.flags, info.stepCount});
    }
    // indexOfParameter searches by bisection and needs the pairs in id order.
    std::sort(m_indexById.begin(), m_indexById.end());
    m_effect.numParams = static_cast<int32>(m_exported.size());

    // The host parameters, then the program-change and bypass parameters.
    m_slotCount = static_cast<int>(m_exported.size()) + 2;
    // Rounds up to whole words: 62 exported parameters make 64 slots in 1 word, 63 make 65 slots
    // in 2.
    m_slotWords = (m_slotCount + kBitsPerWord - 1) / kBitsPerWord;
    m_slotValue.reset(new std::atomic<float>[static_cast<std::size_t>(m_slotCount)]);
    m_forProcessor.reset(new std::atomic<std::uint64_t>[static_cast<std::size_t>(m_slotWords)]);
    m_forController.reset(new std::atomic<std::uint64_t>[static_cast<std::size_t>(m_slotWords)]);
    for (int s = 0; s < m_slotCount; ++s)
        m_slotValue[s].store(0.0f, std::memory_order_relaxed);
    for (int w = 0; w < m_slotWords; ++w) {
        m_forProcessor[w].store(0, std::memory_order_relaxed);
        m_forController[w].store(0, std::memory_order_relaxed);
    }
}

// Gives -1 for an id the host does not see. Indices start at 0, so searching for (id, 0) lands on
// the id's entry if there is one.
int32 Vst2Wrapper::indexOfParameter(ParamID id) const
{
    const auto it = std::lower_bound(m_indexById.begin(), m_indexById.end(), std::make_pair(id, int32{0}));
    return it != m_indexById.end() && it->first == id ? it->second : -1;
}

// With 10 exported parameters, slots 0 to 9 are their indices, slot 10 is the program change and
// slot 11 the bypass. The last two may answer kNoParamId, so callers test for it.
ParamID Vst2Wrapper::slotId(int slot) const
{
    const auto exported = static_cast<int>(m_exported.size());
    if (slot < exported)
        return m_exported[static_cast<std::size_t>(slot)].id;
    return slot == exported ? m_programChangeId : m_bypassId;
}

// Tries the position remembered by readParameters first and accepts it only if the id still
// matches. The caller must pass a valid index; when the id is nowhere, info is cleared of other
// parameters' data.
bool Vst2Wrapper::infoOf(int32 index, ParameterInfo& info)
{
    const ExportedParameter& parameter = m_exported[static_cast<std::size_t>(index)];
    if (m_controller->getParameterInfo(parameter.vst3Index, info) == kResultOk && info.id == parameter.id)
        return true;
    // The container's order moved: look for the id.
    for (int32 i = 0; i < m_controller->getParameterCount(); ++i) {
        if (m_controller->getParameterInfo(i, info) == kResultOk && info.id == parameter.id)
            return true;
    }
    info = ParameterInfo{};
    return false;
}

// Leaves a value to be picked up later. A slot holds one value, so a second call before the
// pick-up replaces the first. Callers that have already told the controller pass false for
// forController.
void Vst2Wrapper::queue(int slot, float value, bool forController)
{
    if (slot < 0 || slot >= m_slotCount)
        return;
    const std::uint64_t bit = std::uint64_t{1} << (slot % kBitsPerWord);
    // The value goes in before its bit: the release below pairs with the acquire in the pick-up
    // loops, so whoever sees the bit also sees this value or a newer one.
    m_slotValue[slot].store(value, std::memory_order_relaxed);
    m_forProcessor[slot / kBitsPerWord].fetch_or(bit, std::memory_order_release);
    if (forController)
        m_forController[slot / kBitsPerWord].fetch_or(bit, std::memory_order_release);
}

bool Vst2Wrapper::isQueued(int slot) const
{
    const std::uint64_t bit = std::uint64_t{1} << (slot % kBitsPerWord);
    const int word = slot / kBitsPerWord;
    return ((m_forProcessor[word].load(std::memory_order_acquire) |
                m_forController[word].load(std::memory_order_acquire)) &
               bit) != 0;
}

void Vst2Wrapper::setParameterProc(AEffect* effect, int32 index, float value)
{
    if (Vst2Wrapper* const wrapper = fromEffect(effect))
        wrapper->setParameter(index, value);
}

float Vst2Wrapper::getParameterProc(AEffect* effect, int32 index)
{
    Vst2Wrapper* const wrapper = fromEffect(effect);
    return wrapper ? wrapper->getParameter(index) : 0.0f;
}

// For exported parameters index and slot are the same number. The UI thread tells the controller
// at once and queues for the processor; any other thread queues for both, and flushToController
// passes the value on later.
void Vst2Wrapper::setParameter(int32 index, float value)
{
    // NaN has to be turned away before the clamp, because std::clamp would let it through.
    if (m_closed || index < 0 || index >= m_effect.numParams || !std::isfinite(value))
        return;
    const float v = std::clamp(value, 0.0f, 1.0f);
    if (isUiThread()) {
        m_controller->setParamNormalized(m_exported[static_cast<std::size_t>(index)].id, v);
        queue(index, v, false);
    } else {
        queue(index, v, true);
    }
}

float Vst2Wrapper::getParameter(int32 index)
{
    if (m_closed || index < 0 || index >= m_effect.numParams)
        return 0.0f;
    // A queued value may not have reached the controller yet, so the host reads back what it set
    // last rather than the controller's older value.
    if (isQueued(index))
        return m_slotValue[index].load(std::memory_order_relaxed);
    return static_cast<float>(m_controller->getParamNormalized(m_exported[static_cast<std::size_t>(index)].id));
}

void Vst2Wrapper::flushToController()
{
    for (int w = 0; w < m_slotWords; ++w) {
        // Reading and clearing the word in one step loses nothing: a bit that queue sets after the
        // exchange waits for the next pass.
        std::uint64_t bits = m_forController[w].exchange(0, std::memory_order_acquire);
        while (bits) {
            // Bit 6 of word 1 is slot 70. The next line clears the lowest set bit, so the loop
            // runs once per marked slot; its condition also keeps 0 away from __builtin_ctzll,
            // which is undefined for it.
            const int slot = w * kBitsPerWord + __builtin_ctzll(bits);
            bits &= bits - 1;
            const ParamID id = slotId(slot);
            if (id != kNoParamId)
                m_controller->setParamNormalized(id, m_slotValue[slot].load(std::memory_order_relaxed));
        }
    }
}

// Walks the processor's own bitmap, so it does not depend on whether flushToController ran before.
// However often a parameter was set since the last call, m_changes gets one point for it.
void Vst2Wrapper::takeQueuedForProcessor()
{
    for (int w = 0; w < m_slotWords; ++w) {
        std::uint64_t bits = m_forProcessor[w].exchange(0, std::memory_order_acquire);
        while (bits) {
            const int slot = w * kBitsPerWord + __builtin_ctzll(bits);
            bits &= bits - 1;
            const ParamID id = slotId(slot);
            if (id != kNoParamId)
                m_changes.addPoint(id, 0, m_slotValue[slot].load(std::memory_order_relaxed));
        }
    }
}

// Clearing the bits is enough: the old numbers stay in m_slotValue but are ignored until queue
// stores a new one and sets a bit again.
void Vst2Wrapper::dropQueued()
{
    for (int w = 0; w < m_slotWords; ++w) {
        m_forProcessor[w].store(0, std::memory_order_release);
        m_forController[w].store(0, std::memory_order_release);
    }
}

std::string Vst2Wrapper::parameterDisplay(int32 index)
{
    const ParamID id = m_exported[static_cast<std::size_t>(index)].id;
    // Same choice as in getParameter, so the text matches the value the host reads.
    const ParamValue value =
        isQueued(index) ? m_slotValue[index].load(std::memory_order_relaxed) : m_controller->getParamNormalized(id);
    String128 text = {};
    if (m_controller->getParamStringByValue(id, value, text) != kResultOk)
        return {};
    return utf16ToUtf8(text, 128);
}

intptr Vst2Wrapper::string2Parameter(int32 index, const char* text)
{
    if (!text)
        return 0;
    // A UTF-8 character takes at most 4 bytes, so 4092 bytes are enough for 1023 characters, and a
    // text without a NUL is read no further.
    std::string narrow(text, strnlen(text, kMaxParameterText * 4));
    std::u16string wide = utf8ToUtf16(narrow);
    if (wide.size() > kMaxParameterText)
        wide.resize(kMaxParameterText);
    ParamValue value = 0.0;
    if (m_controller->getParamValueByString(m_exported[static_cast<std::size_t>(index)].id, wide.data(), value) !=
        kResultOk)
        return 0;
    setParameter(index, static_cast<float>(value));
    return 1;
}

// False means the opcode is not handled here. The text opcodes write to the host's buffer and
// leave answer as it came.
bool Vst2Wrapper::dispatchParameters(int32 opcode, int32 index, intptr value, void* ptr, float, intptr& answer)
{
    const bool known = index >= 0 && index < m_effect.numParams;
    auto* const text = static_cast<char*>(ptr);
    switch (opcode) {
    case effGetParamLabel:
    case effGetParamName: {
        ParameterInfo info{};
        if (known)
            infoOf(index, info);
        if (opcode == effGetParamLabel) {
            kivvst::copyUtf8(text, kLabelBytes, info.units);
            break;
        }
        const std::string title = utf16ToUtf8(info.title, 128);
        const std::string shortTitle = utf16ToUtf8(info.shortTitle, 128);
        // A title of 40 bytes gives way to the short title; without one it is cut to fit.
        kivvst::copyUtf8(text, kNameBytes, title.size() > kNameBytes && !shortTitle.empty() ? shortTitle : title);
        break;
    }
    case effGetParamDisplay:
        kivvst::copyUtf8(text, kDisplayBytes, known ? parameterDisplay(index) : std::string());
        break;
    case effCanBeAutomated:
        answer = known && (m_exported[static_cast<std::size_t>(index)].flags & ParameterInfo::kCanAutomate) ? 1 : 0;
        break;
    case effString2Parameter:
        answer = known ? string2Parameter(index, static_cast<const char*>(ptr)) : 0;
        break;
    case effGetParameterProperties:
        answer = known && ptr && fillParameterProperties(index, *static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
        break;
    // The index is not passed on, so bank and preset requests get the same chunk.
    case effGetChunk:
        answer = getChunk(static_cast<void**>(ptr));
        break;
    case effSetChunk:
        // value is the byte count, and a nonzero index marks a single preset rather than a bank.
        answer = setChunk(ptr, value, index != 0);
        break;
    default:
        return false;
    }
    return true;
}

bool Vst2Wrapper::fillParameterProperties(int32 index, VstParameterProperties& properties)
{
    ParameterInfo info{};
    if (!infoOf(index, info))
        return false;
    kivvst::copyUtf8(properties.label, kVstMaxLabelLen - 1, info.title);
    kivvst::copyUtf8(properties.shortLabel, kVstMaxShortLabelLen - 1, info.shortTitle);
    properties.flags = 0;
    // stepCount is one less than the number of values: 0 is continuous, 1 a switch, and 4 gives
    // the integers 0 to 4. A negative count leaves the flags at 0.
    if (info.stepCount == 0) {
        properties.flags = kVstParameterCanRamp;
    } else if (info.stepCount == 1) {
        properties.flags = kVstParameterIsSwitch;
    } else if (info.stepCount > 1) {
        properties.flags = kVstParameterUsesIntegerMinMax;
        properties.minInteger = 0;
        properties.maxInteger = info.stepCount;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Programs.

bool Vst2Wrapper::dispatchPrograms(int32 opcode, int32 index, intptr value, void* ptr, intptr& answer)
{
    auto* const text = static_cast<char*>(ptr);
    switch (opcode) {
    case effSetProgram:
        // The range is checked before narrowing, since a 64-bit 4294967296 cast to int32 would
        // become program 0.
        if (value >= 0 && value <= std::numeric_limits<int32>::max())
            setProgram(static_cast<int32>(value));
        break;
    case effGetProgram:
        answer = currentProgram();
        break;
    case effSetProgramName:
        // Program names are the plug-in's.
        break;
    case effGetProgramName:
        kivvst::copyUtf8(text, kProgramNameBytes, programName(currentProgram()));
        break;
    case effGetProgramNameIndexed: {
        const std::string name = index >= 0 && index < m_effect.numPrograms ? programName(index) : std::string();
        kivvst::copyUtf8(text, kProgramNameBytes, name);
        answer = ptr && !name.empty() ? 1 : 0;
        break;
    }
    default:
        return false;
    }
    return true;
}

void Vst2Wrapper::setProgram(int32 program)
{
    setProgramThroughParameter(program);
}

// Sends the program as a normalized value of the program-change parameter, by the same two routes
// as setParameter. With 127 steps the programs run from 0 to 127, and program 64 becomes 64/127,
// about 0.504. Requiring at least 1 step also rules out a division by zero.
bool Vst2Wrapper::setProgramThroughParameter(int32 program)
{
    if (m_programChangeId == kNoParamId || m_programChangeSteps < 1 || program < 0 || program > m_programChangeSteps)
        return false;
    setCurrentProgramNumber(program);
    const float value = static_cast<float>(program) / static_cast<float>(m_programChangeSteps);
    const int slot = static_cast<int>(m_exported.size());
    if (isUiThread()) {
        m_controller->setParamNormalized(m_programChangeId, value);
        queue(slot, value, false);
    } else {
        queue(slot, value, true);
    }
    return true;
}

// Looks in the first program list only; without a unit interface, a list or a successful call the
// name is empty.
std::string Vst2Wrapper::programName(int32 program)
{
    ProgramListInfo list{};
    if (!m_units || program < 0 || m_units->getProgramListCount() <= 0 ||
        m_units->getProgramListInfo(0, list) != kResultOk)
        return {};
    String128 name = {};
    if (m_units->getProgramName(list.id, program, name) != kResultOk)
        return {};
    return utf16ToUtf8(name, 128);
}

// ---------------------------------------------------------------------------
// Chunks: the 16-byte header, then the component's and the controller's state.

intptr Vst2Wrapper::getChunk(void** data)
{
    if (!data)
        return 0;
    *data = nullptr;
    // What the host set but no block took yet belongs in the state.
    flushToController();
    IPtr<MemoryStream> componentState = makeObject<MemoryStream>();
    // A failed getState may have written part of its data, so a fresh stream takes its place.
    if (m_component->getState(componentState.get()) != kResultOk)
        componentState = makeObject<MemoryStream>();
    IPtr<MemoryStream> controllerState = makeObject<MemoryStream>();
    if (m_singleComponent || m_controller->getState(controllerState.get()) != kResultOk)
        controllerState = makeObject<MemoryStream>();
    const std::vector<char>& c = componentState->bytes();
    const std::vector<char>& k = controllerState->bytes();
    if (c.empty() && k.empty())
        return 0;
    // The chunk lives in a member because the host reads it after this call returns; the next
    // getChunk may move or overwrite it. States of 100 and 20 bytes make 136, with the data at
    // offsets 16 and 116.
    m_chunk.resize(kChunkHeaderSize + c.size() + k.size());
    writeInt64(m_chunk.data(), static_cast<int64>(c.size()));
    writeInt64(m_chunk.data() + 8, static_cast<int64>(k.size()));
    std::copy(c.begin(), c.end(), m_chunk.begin() + kChunkHeaderSize);
    std::copy(k.begin(), k.end(), m_chunk.begin() + static_cast<std::ptrdiff_t>(kChunkHeaderSize + c.size()));
    *data = m_chunk.data();
    return static_cast<intptr>(m_chunk.size());
}

intptr Vst2Wrapper::setChunk(const void* data, intptr size, bool isPreset)
{
    if (!data || size < static_cast<intptr>(kChunkHeaderSize))
        return 0;
    const auto* const bytes = static_cast<const char*>(data);
    const int64 componentSize = readInt64(bytes);
    const int64 controllerSize = readInt64(bytes + 8);
    const auto room = static_cast<std::uint64_t>(size) - kChunkHeaderSize;
    // Subtracting from room avoids a sum that could overflow. In a chunk of 136 bytes room is 120,
    // and a component of 100 leaves 20 for the controller. Spare bytes at the end are accepted.
    if (componentSize < 0 || controllerSize < 0 || static_cast<std::uint64_t>(componentSize) > room ||
        static_cast<std::uint64_t>(controllerSize) > room - static_cast<std::uint64_t>(componentSize))
        return 0;
    // Values the host set before are replaced by the state's.
    dropQueued();
    const char* const componentBytes = bytes + kChunkHeaderSize;
    const IPtr<kivvst::Vst2BytesStream> componentState =
        makeObject<kivvst::Vst2BytesStream>(componentBytes, static_cast<std::size_t>(componentSize));
    if (restoreComponentState(componentState.get(), isPreset) != kResultOk)
        return 0;
    if (!m_singleComponent) {
        // Restoring may have moved the read position, so the stream goes back to its start for the
        // controller.
        componentState->seek(0, IBStream::kIBSeekSet);
        m_controller->setComponentState(componentState.get());
        // The controller's own state comes after the component's, so it has the last word where
        // both set the same thing.
        if (controllerSize > 0) {
            const IPtr<kivvst::Vst2BytesStream> controllerState = makeObject<kivvst::Vst2BytesStream>(
                componentBytes + componentSize, static_cast<std::size_t>(controllerSize));
            m_controller->setState(controllerState.get());
        }
    }
    return 1;
}
