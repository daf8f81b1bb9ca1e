/*
 * Keeps a DSP node's parameter values and passes their changes to one owned observer. A subclass
 * registers its table while constructing; that sizes the value array, loads the defaults and
 * builds the handles returned by name lookup. From then on setParameter stores a value and then
 * reports it, and idle lets the observer deliver what it held back. Values, stream info and
 * observer pointer are atomic, but table, counts and names are plain members, so registration must
 * be over before other threads use the object.
 */
#include "parameters/kzDSP.h"

#include "kivPlugin/contracts/kzStreamInfo.h"

#include <algorithm>
#include <cstring>

namespace {

// Relaxed order is enough because a value is a word of its own: readers need it untorn, and no
// other data is published through it.
constexpr auto kRelaxed = std::memory_order_relaxed;

} // namespace

// ---- kzDSP_Parent ----

kzDSP_Parent::kzDSP_Parent(kiv::INode* parent)
    : kiv::Node(parent)
{ }

bool kzDSP_Parent::setData(std::uint32_t, const void*, int)
{
    return false;
}

const void* kzDSP_Parent::getData(std::uint32_t, int* size)
{
    if (size)
        *size = 0;
    return nullptr;
}

std::uint32_t kzDSP_Parent::getDataId(int)
{
    return 0;
}

void kzDSP_Parent::parameterChanged(kivPlugin::IDSPInterface*, long, float) { }

void kzDSP_Parent::notifyParameter(kivPlugin::IDSPInterface*, long) { }

// ---- kzDSP ----

kzDSP::kzDSP(kzDSP_Parent* parent, kzStreamInfo* streamInfo)
    : kzDSP_Parent(parent)
    , m_parentDsp(parent)
    , m_streamInfo(streamInfo)
{ }

kzDSP::~kzDSP()
{
    m_names.clear();
    m_values.reset();
    // Swapping in null first means that observer() already answers null while the observer's
    // destructor runs.
    delete m_observer.exchange(nullptr);
}

void kzDSP::setParameterTable(const kzParameterDescriptor* table, int hostCount, int totalCount)
{
    totalCount = std::max(totalCount, 0);
    // The array is never reallocated, so a reader on another thread can't lose it. After a first
    // call with 20 rows, a later one with 30 keeps 20.
    if (!m_values) {
        m_values = std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(totalCount));
        m_valueCapacity = totalCount;
    }
    // Table and total must be set before the loop, since getParameterInfo checks both and would
    // answer null for the rows otherwise.
    m_table = table;
    m_totalCount = std::min(totalCount, m_valueCapacity);
    m_hostCount = std::clamp(hostCount, 0, m_totalCount);
    for (int i = 0; i < m_totalCount; ++i) {
        const kzParameterDescriptor* row = getParameterInfo(i);
        if (!row)
            continue;
        m_values[i].store(row->defaultValue, kRelaxed);
        // When a key occurs twice, the later row replaces the handle, whereas findParameter called
        // with hint 0 returns the earlier one.
        if (row->key)
            m_names[row->key] = std::make_unique<kzParameter>(this, i);
    }
}

kiv::INode::IAttribute* kzDSP::getAttribute(std::string key)
{
    const auto it = m_names.find(key);
    return it == m_names.end() ? nullptr : it->second.get();
}

bool kzDSP::hasAttribute(std::string key)
{
    return m_names.count(key) != 0;
}

bool kzDSP::streamInfoChanged(kzStreamInfo* info)
{
    if (info)
        m_streamInfo.store(info, std::memory_order_release);
    return true;
}

int kzDSP::findParameter(const char* key, int startHint)
{
    if (!key)
        return -1;
    // With 10 rows and a hint of 7 the search visits 7, 8, 9 and then 0 to 6. A hint outside the
    // table starts at 0.
    const int start = (startHint >= 0 && startHint < m_totalCount) ? startHint : 0;
    auto matches = [&](int i) {
        const kzParameterDescriptor* row = getParameterInfo(i);
        return row && row->key && std::strcmp(row->key, key) == 0;
    };
    for (int i = start; i < m_totalCount; ++i) {
        if (matches(i))
            return i;
    }
    for (int i = 0; i < start; ++i) {
        if (matches(i))
            return i;
    }
    return -1;
}

void kzDSP::resetToDefaults()
{
    if (!m_table)
        return;
    for (int i = 0; i < m_totalCount; ++i)
        m_values[i].store(m_table[i].defaultValue, kRelaxed);
}

void kzDSP::childParameterChanged(kzDSP*, int, float) { }

// Both bases carry the parent interface; one answer for both.
bool kzDSP::setData(std::uint32_t id, const void* data, int size)
{
    return kzDSP_Parent::setData(id, data, size);
}

const void* kzDSP::getData(std::uint32_t id, int* size)
{
    return kzDSP_Parent::getData(id, size);
}

std::uint32_t kzDSP::getDataId(int n)
{
    return kzDSP_Parent::getDataId(n);
}

void kzDSP::parameterChanged(kivPlugin::IDSPInterface* child, long index, float value)
{
    if (auto* dsp = dynamic_cast<kzDSP*>(child))
        childParameterChanged(dsp, static_cast<int>(index), value);
}

void kzDSP::notifyParameter(kivPlugin::IDSPInterface* dsp, long index)
{
    kzDSP_Parent::notifyParameter(dsp, index);
}

void kzDSP::release()
{
    // The report must precede the delete, as observers still receive this pointer as the source.
    // The destructor itself sends no such event.
    notifyObserver(kzEventReleased, -1, 0.0f);
    delete this;
}

void kzDSP::setStreamInfo(kivPlugin::IStreamInfoInterface* info)
{
    // A failed cast yields null, which streamInfoChanged ignores, so the former stream info stays
    // in force.
    streamInfoChanged(dynamic_cast<kzStreamInfo*>(info));
}

void kzDSP::updateTimeInfo(std::uint32_t, double) { }

void kzDSP::process(float**, float** out, int frames, std::uint32_t* flags, int offset)
{
    if (!flags || (*flags & kClearOutputs) == 0)
        return;
    *flags &= ~static_cast<std::uint32_t>(kClearOutputs);
    clearOutputs(out, frames, offset);
}

void kzDSP::clearOutputs(float** out, int frames, int offset)
{
    kzStreamInfo* const info = streamInfo();
    if (!out || !info || frames <= 0 || offset < 0)
        return;
    // A stream info announcing 8 outputs gets 6 cleared; a negative count clears none. With offset
    // 64 and 32 frames, samples 64 to 95 become zero.
    const int channels = std::clamp(info->getNumOutputs(), 0, kMaxOutputs);
    for (int c = 0; c < channels; ++c) {
        if (out[c])
            std::fill_n(out[c] + offset, frames, 0.0f);
    }
}

int kzDSP::getParameterCount(bool all)
{
    return all ? m_totalCount : m_hostCount;
}

void kzDSP::setParameter(int index, float value)
{
    if (index < 0 || index >= m_totalCount)
        return;
    // Storing comes first so that an observer calling getParameter from inside the report reads
    // the new value.
    storeParameter(index, value);
    notifyObserver(kzEventValueChanged, index, value);
}

void kzDSP::storeParameter(int index, float value)
{
    if (index >= 0 && index < m_totalCount)
        m_values[index].store(value, kRelaxed);
}

float kzDSP::getParameter(int index)
{
    if (index < 0 || index >= m_totalCount)
        return 0.0f;
    return m_values[index].load(kRelaxed);
}

const kzParameterDescriptor* kzDSP::getParameterInfo(int index)
{
    if (!m_table || index < 0 || index >= m_totalCount)
        return nullptr;
    return &m_table[index];
}

float kzDSP::getParameterOffset(int, int* valid)
{
    if (valid)
        *valid = 0;
    return 0.0f;
}

bool kzDSP::isParameterAutomatable(int)
{
    return true;
}

bool kzDSP::receiveMidi(const MidiMessage* message, int, bool)
{
    return midiEvent(message);
}

bool kzDSP::midiEvent(const MidiMessage*)
{
    return false;
}

void kzDSP::idle()
{
    if (kzObserver* const o = observer())
        o->flushPending();
}

bool kzDSP::installObserver(kzObserver* observer)
{
    kzObserver* expected = nullptr;
    // The exchange succeeds only from null, so of two threads installing at once exactly one wins
    // and the other still owns its object.
    return m_observer.compare_exchange_strong(expected, observer, std::memory_order_acq_rel);
}

void kzDSP::notifyObserver(int event, int index, float value, void* data, int extra)
{
    if (kzObserver* const o = observer())
        o->notify(this, event, index, value, data, extra);
}
