/*
 * Runs the root of the instrument: four part engines render into shared outputs, a master engine
 * mixes them, and the result is filtered, cleaned and metered before it reaches the host. Rows
 * that load content are stored at once but queued, and idle, the load worker or a setup call
 * applies them later under m_loadLock. What such work has for the parts travels back through
 * m_routing and is delivered at the start of a block or before a MIDI event. Until
 * streamInfoChanged has prepared a block length, process puts out silence.
 */
#include "engine/root/gdl_DSP.h"

#include "engine/content/KZStrataContent.h"
#include "engine/content/KZStrataFile.h"
#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrata.h"
#include "engine/root/gdl_DefaultAssignments.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataLog.h"
#include "kiv/FourCC.h"
#include "kivPlugin/contracts/DataIds.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "kivPlugin/contracts/kzStreamInfo.h"
#include "parameters/kzObserver.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
using Table = gdl_ParameterTable;

// Engine channels an output pair may address; the engines read no further.
constexpr int kEngineChannels = KZStrataContent::kMixScratchSize;
// Idle calls without a meter read after which the peak scan samples only
// about log2(frames) frames.
constexpr int kMeterIdleLimit = 100;
constexpr float kDcCutoff = 250.0f;

// Continues from the given peak and returns the larger of it and the block's maximum. Four
// separate running maxima keep the samples of one step independent of each other. A NaN fails the
// comparison in std::max and leaves the maximum as it was.
float largestAbsolute(const float* x, int frames, float peak)
{
    int i = 0;
    float p0 = peak, p1 = peak, p2 = peak, p3 = peak;
    for (; i + 4 <= frames; i += 4) {
        p0 = std::max(p0, std::fabs(x[i]));
        p1 = std::max(p1, std::fabs(x[i + 1]));
        p2 = std::max(p2, std::fabs(x[i + 2]));
        p3 = std::max(p3, std::fabs(x[i + 3]));
    }
    for (; i < frames; ++i)
        p0 = std::max(p0, std::fabs(x[i]));
    return std::max(std::max(p0, p1), std::max(p2, p3));
}

// Looks at samples 1, 2, 4, 8 and so on, so 512 frames cost 9 reads. Sample 0 is not looked at,
// and a block of one frame leaves the peak unchanged.
float sparseAbsolute(const float* x, int frames, float peak)
{
    for (int i = 1; i < frames; i <<= 1)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// Whether every sample is 0 (of either sign).
bool isSilent(const float* x, int frames)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < frames; ++i) {
        std::uint32_t b;
        std::memcpy(&b, x + i, sizeof b);
        // The shift drops the sign bit, so -0.0 counts as silence while any other non-zero
        // pattern, NaN included, leaves a bit set.
        bits |= b << 1;
    }
    return bits == 0;
}

// The last guard before the host: samples that are not finite become 0.
// Answers how many there were. x * 0 is 0 for every finite x, so the usual
// case is one pass of four independent sums.
int silenceNonFinite(float* x, int frames)
{
    int i = 0;
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (; i + 4 <= frames; i += 4) {
        s0 += x[i] * 0.0f;
        s1 += x[i + 1] * 0.0f;
        s2 += x[i + 2] * 0.0f;
        s3 += x[i + 3] * 0.0f;
    }
    for (; i < frames; ++i)
        s0 += x[i] * 0.0f;
    // Infinity or NaN times 0 is NaN, which spreads through the sums and makes this comparison
    // fail. That depends on strict floating-point rules: a fast-math build could fold x * 0 to 0
    // and skip the repair below.
    if ((s0 + s1) + (s2 + s3) == 0.0f)
        return 0;
    int count = 0;
    for (i = 0; i < frames; ++i) {
        if (!std::isfinite(x[i])) {
            x[i] = 0.0f;
            ++count;
        }
    }
    return count;
}

} // namespace

// The root state's row values: this root DSP's value array and reports.
class gdl_DSP::Rows final : public gdl_RowValues {
public:
    explicit Rows(gdl_DSP& dsp)
        : m_dsp(dsp)
    { }

    float value(int row) override { return m_dsp.getParameter(row); }
    void store(int row, float value) override { m_dsp.storeParameter(row, value); }
    // The arguments swap places: parameterChanged takes the value first and the row second.
    void report(int row, float value) override { m_dsp.parameterChanged(value, row); }
    // Goes straight to the parent, without the comparison and local fallback of parameterChanged;
    // false tells the caller that there was nobody to report to.
    bool reportToParent(int row, float value) override
    {
        kzDSP_Parent* const parent = m_dsp.getParentDsp();
        if (!parent)
            return false;
        parent->parameterChanged(&m_dsp, row, value);
        return true;
    }
    void notify(int kind, int index, float value) override { m_dsp.notifyObserver(kind, index, value); }

private:
    gdl_DSP& m_dsp;
};

// Builds in order of dependence: the content, the master that uses it, the parts that use both,
// and then the root state, which gets pointers to all of them. Loading the null patch gives each
// part a defined start before any content is open.
gdl_DSP::gdl_DSP(kivPlugin::IDSPParentInterface* parent, kivPlugin::IStreamInfoInterface* streamInfo)
    : kzDSP(dynamic_cast<kzDSP_Parent*>(parent), dynamic_cast<kzStreamInfo*>(streamInfo))
    , m_content(std::make_unique<KZStrataContent>())
{
    kiv::CInterfaceComponent::setId(kivPlugin::kDspInterfaceId);

    m_master = std::make_unique<KZStrata>(m_content.get(), nullptr, KZStrata::kMasterRole);
    for (auto& part : m_parts) {
        part = std::make_unique<KZStrata>(m_content.get(), m_master.get());
        part->loadPatch(nullptr, 0);
    }
    m_rows = std::make_unique<Rows>(*this);
    const gdl_Root root{*m_rows, m_table, {m_parts[0].get(), m_parts[1].get(), m_parts[2].get(), m_parts[3].get()},
        *m_master, *m_content, m_routing, m_meters, this, m_assignments, m_automation};
    m_state = std::make_unique<gdl_RootState>(root);
    // Filled before the table is registered, because registration already reads these copies
    // through getParameterInfo.
    for (int i = 0; i < Table::kRowCount; ++i)
        m_infoRows[static_cast<std::size_t>(i)] = m_table.row(i);
    // Registration reads every row through getParameterInfo: the edit-knob
    // rows start at the mirrors.
    setParameterTable(m_table.rows(), Table::kHostRowCount, Table::kRowCount);
    static const char kDefaultPreset[] = "/Default";
    // The size includes the terminating zero, 9 bytes for this path.
    m_state->setData(kivPlugin::kPresetPathId, kDefaultPreset, sizeof kDefaultPreset);
}

// The worker stops first because its passes use the state, the parts and the content. After that
// each object goes before the ones it points to: state, parts, master, content.
gdl_DSP::~gdl_DSP()
{
    m_loadWorker.stop();
    m_state.reset();
    for (auto& part : m_parts)
        part.reset();
    m_master.reset();
    m_content.reset();
}

// ---- Controller assignments ----

bool gdl_DSP::applyAssignment(int channel, const kivPlugin::AssignedParameter* assignment, float value)
{
    if (!assignment)
        return false;
    const int row = assignment->parameterIndex;
    // A negative owner means that the row belongs to no single part, so the controller applies
    // whatever its channel. A part's row accepts only the channel that part listens to.
    const int owner = Table::owningPart(row);
    if (owner >= 0 && midiChannel(owner) != channel)
        return false;
    // The table reports the row itself once this accepts it: reporting it
    // here as well would tell the host twice.
    linkEditToSameChannel(row, value);
    return true;
}

void gdl_DSP::addDefaultAssignments(kivPlugin::IMidiAssignments* table)
{
    if (!table)
        return;
    for (const gdl_DefaultAssignment& pair : gdl_defaultAssignments)
        table->addAssignment(this, pair.controller, pair.row);
}

void gdl_DSP::setAssignments(kivPlugin::IMidiAssignments* table)
{
    m_assignments = table;
}

// ---- Stream, time and audio ----

void gdl_DSP::setStreamInfo(kivPlugin::IStreamInfoInterface* info)
{
    streamInfoChanged(dynamic_cast<kzStreamInfo*>(info));
}

// Prepares everything that depends on the sample rate or block size, and has to run before process
// can render. Peaks and DC blockers start again, as their contents belong to the old stream.
bool gdl_DSP::streamInfoChanged(kzStreamInfo* info)
{
    kzDSP::streamInfoChanged(info);
    // Asks the base class for the info it kept instead of using the argument, which is null when
    // the cast in setStreamInfo fails.
    kzStreamInfo* const kept = streamInfo();
    if (!kept)
        return true;
    const float rate = kept->getSampleRate();
    const int maximumBlock = std::max(kept->getMaxBlockSize(), 0);
    m_content->allocMixBuffers(maximumBlock);
    m_master->setSampleRate(rate, maximumBlock);
    for (auto& part : m_parts)
        part->setSampleRate(rate, maximumBlock);
    // Process cuts host blocks into pieces no longer than this: a mix buffer of 1024 gives pieces
    // of up to 512 frames.
    m_preparedBlock.store(m_content->mixBufferLength() / 2, kRelaxed);
    // At least two channels, because the left and right outputs are required; the upper limit
    // keeps the count within the outputs this DSP supports.
    m_outputChannels.store(std::clamp(kept->getNumOutputs(), 2, kMaxOutputs), kRelaxed);
    for (auto& peak : m_meters.peak)
        peak.store(0.0f, kRelaxed);
    for (auto& dc : m_dc) {
        dc.reset();
        dc.setCoefficient(kDcCutoff / rate);
    }
    return true;
}

void gdl_DSP::updateTimeInfo(std::uint32_t flags, double)
{
    kzStreamInfo* const info = streamInfo();
    if (!info)
        return;
    // Bit 0 tells the engines that the transport is running; the caller's other bits pass through
    // unchanged.
    if (info->isPlaying())
        flags |= 1;
    const double tempo = info->getTempo();
    const double beatsPerSample = info->getBeatsPerSample();
    const double position = info->getSongPosition();
    const double barOffset = info->getBarOffset();
    for (auto& part : m_parts)
        part->setTempo(tempo, beatsPerSample, position, barOffset, static_cast<int>(flags));
    m_master->setTempo(tempo, beatsPerSample, position, barOffset, static_cast<int>(flags));
}

// Renders one host block in pieces the mix buffers can hold. Input is ignored, and offset shifts
// the write position in each output. With a prepared block of 256, 600 frames become pieces of
// 256, 256 and 88, each with its own song position.
void gdl_DSP::process(float**, float** out, int frames, std::uint32_t* flags, int offset)
{
    if (!out || !out[0] || !out[1] || offset < 0)
        return;
    if (frames <= 0) {
        // An empty block still ends the block for both blockers, though nothing is rendered.
        for (auto& dc : m_dc)
            dc.endBlock();
        return;
    }
    float* const left = out[0] + offset;
    float* const right = out[1] + offset;
    const int block = m_preparedBlock.load(kRelaxed);
    kzStreamInfo* const info = streamInfo();
    // A requested clear zeroes the main pair and then goes on to render. Without a prepared block
    // or stream info the silence is all the host gets.
    if ((flags && (*flags & kClearOutputs) != 0) || block <= 0 || !info) {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        if (block <= 0 || !info)
            return;
    }

    // An offline render may wait: the block plays what was asked before it.
    // So may a host that renders far ahead of real time (a freewheeling
    // export), which no listener waits on; a live one never does.
    const bool ahead = m_pace.note(frames, info->getSampleRate(), gdl_RenderPace::Clock::now());
    // Waits only while the worker runs and work is in hand, and only up to a limit, so a slow load
    // delays the block but cannot hold it for ever.
    if ((info->isOffline() || ahead) && m_loadWorker.running() && loadWorkPending())
        m_loadWorker.waitUntilSettled(info->isOffline() ? kOfflineLoadWait : kFreewheelLoadWait);
    // What the idle path disposes of waits for this block to end.
    const KZStrataContent::AudioBlock audioBlock(*m_content);
    deliverPartMessages();

    // The engines see only the channels the host announced; the pointer array
    // covers every channel an output pair may name.
    float* outputs[kEngineChannels] = {};
    const int channels = m_outputChannels.load(kRelaxed);
    const double beatsPerSample = info->getBeatsPerSample();
    const double position = info->getSongPosition();
    for (int done = 0; done < frames;) {
        const int n = std::min(block, frames - done);
        // Pointers are set again for each piece. A channel the host left null stays null, and
        // entries past the announced channels keep their initial null.
        for (int c = 0; c < channels; ++c)
            outputs[c] = out[c] ? out[c] + offset + done : nullptr;
        renderPiece(outputs, n, position + done * beatsPerSample);
        finishOutputs(left + done, right + done, n);
        int silenced = 0;
        // Channels past the main pair skip the DC blocker and the meters but still need the guard
        // against non-finite samples.
        for (int c = 2; c < channels; ++c)
            if (outputs[c])
                silenced += silenceNonFinite(outputs[c], n);
        if (silenced > 0)
            m_silencedSamples.fetch_add(static_cast<std::uint32_t>(silenced), kRelaxed);
        done += n;
    }
}

// The parts render first, since the master mixes what they have produced for the same piece.
void gdl_DSP::renderPiece(float** outputs, int frames, double position)
{
    for (int p = 0; p < kPartCount; ++p)
        renderPartWithArpeggiator(p, outputs, frames, position);
    m_master->mixMaster(outputs, frames, position, 0);
}

// Splits the piece at arpeggiator events so that each takes effect on its own frame. With 256
// frames and an event at 100, the part renders 100 frames, receives the event, then renders 156
// from offset 100. An event at distance 0 is delivered without rendering, so several can fall on
// one frame.
void gdl_DSP::renderPartWithArpeggiator(int part, float** outputs, int frames, double position)
{
    const double beatsPerSample = m_parts[part]->beatsPerSample();
    int offset = 0;
    int remaining = frames;
    double at = position;
    MidiMessage event;
    // The bound ends the loop even if events keep arriving at distance 0; the frames left over are
    // then rendered in one go.
    for (int events = 0; events < kMaxArpeggiatorEvents; ++events) {
        const int n = nextArpeggiatorEvent(part, remaining, at, &event);
        if (n >= remaining)
            break;
        if (n > 0) {
            renderPart(part, outputs, n, at, offset);
            offset += n;
            remaining -= n;
            // Worked out from the start of the piece each time, so rounding errors do not add up
            // over many events.
            at = position + offset * beatsPerSample;
        }
        partMidiInput(part, event, true);
    }
    renderPart(part, outputs, remaining, at, offset);
}

// Order matters here: the DC blocker runs first, then non-finite samples are removed, and only
// then is the peak taken, so the meter sees what the host hears.
void gdl_DSP::finishOutputs(float* left, float* right, int frames)
{
    // Silence through blockers at rest stays silence, below every peak.
    if (m_dc[0].atRest() && m_dc[1].atRest() && isSilent(left, frames) && isSilent(right, frames))
        return;
    float* const channel[2] = {left, right};
    // Idle raises the count on each tick. Past the limit nobody seems to be watching the meters,
    // and the cheaper sparse scan is enough.
    const bool fullScan = m_meters.idleCount.load(kRelaxed) <= kMeterIdleLimit;
    dsp::processPair(m_dc[0], m_dc[1], left, right, frames);
    for (int c = 0; c < 2; ++c) {
        float* const x = channel[c];
        dsp::DcBlocker& dc = m_dc[c];
        dc.endBlock();
        // What is not a number goes out as silence, and the blocker, which
        // would hold it for ever, starts again.
        if (const int silenced = silenceNonFinite(x, frames)) {
            dc.reset();
            m_silencedSamples.fetch_add(static_cast<std::uint32_t>(silenced), kRelaxed);
        }
        const float before = m_meters.peak[c].load(kRelaxed);
        const float peak = fullScan ? largestAbsolute(x, frames, before) : sparseAbsolute(x, frames, before);
        if (peak > before)
            m_meters.peak[c].store(peak, kRelaxed);
    }
}

int gdl_DSP::nextArpeggiatorEvent(int part, int frames, double position, MidiMessage* event)
{
    return m_parts[part]->arpeggiator().processBlock(frames, position, event);
}

void gdl_DSP::renderPart(int part, float** outputs, int frames, double position, int offset)
{
    m_parts[part]->render(outputs, frames, position, offset);
}

void gdl_DSP::partMidiInput(int part, const MidiMessage& message, bool fromArpeggiator)
{
    m_parts[part]->midiInput(&message, fromArpeggiator);
}

// ---- Parameters ----

const kzParameterDescriptor* gdl_DSP::getParameterInfo(int index)
{
    if (!parameterTable() || index < 0 || index >= Table::kRowCount)
        return nullptr;
    // The copy that only this call writes: the row effects, which run on the
    // audio thread too, read the table.
    kzParameterDescriptor& row = m_infoRows[static_cast<std::size_t>(index)];
    int knob = 0;
    const int knobPart = Table::editKnobPart(index, &knob);
    if (knobPart >= 0) {
        // For an edit-knob row the default is the mirrored value, not the one in the table.
        row.defaultValue = editKnobMirror(knobPart, knob);
        return &row;
    }
    if (index >= 7 && index < Table::playRow(kPartCount, 0)) {
        // Seven rows come before the play blocks, and each part has one block of kPlayBlockSize
        // rows. Row 7 + kPlayBlockSize is therefore offset 0 of part 1.
        const int part = (index - 7) / Table::kPlayBlockSize;
        const int offset = (index - 7) % Table::kPlayBlockSize;
        if (offset == Table::kMwRate) {
            setLiveText(m_table.mwRateText(part), *m_parts[part], 0, row.engineNumber, getParameter(index));
        } else if (offset == Table::kMwDepth || offset == Table::kAtDepth) {
            // The row before a depth holds its destination. Destination 0 switches the depth to
            // the semitone type, any other to the plain depth type.
            const kzParameterType* destination = m_table.row(index - 1).type;
            const bool pitch = destination && destination->normalisedToIndex(getParameter(index - 1)) == 0;
            row.type = pitch ? &Table::semitoneDepthType() : &Table::depthType();
        }
        return &row;
    }
    if (index == Table::kFx1Knob1 || index == Table::kFx1Knob2 || index == Table::kFx2Knob1 ||
        index == Table::kFx2Knob2) {
        const int fx = index >= Table::kFx2On ? 1 : 0;
        const int knobOfFx = index == Table::kFx1Knob2 || index == Table::kFx2Knob2 ? 1 : 0;
        // The send-bus element of the effect and the effect parameter its preset gives the knob.
        const int element = fx == 0 ? gdl_laws::kFx1Bus : gdl_laws::kFx2Bus;
        const float k = m_master->getParameter(
            element, knobOfFx == 0 ? KZStrataElement::kKnobA1Destination : KZStrataElement::kKnobB1Destination);
        // The stored destination is a fraction that is scaled and truncated to a step above
        // kNoDestination; 0 gives kNoDestination itself.
        const int parameter = KZStrataElement::kNoDestination + strata::truncate(k * 235.9f);
        setLiveText(m_table.fxKnobText(fx, knobOfFx), *m_master, element, parameter, getParameter(index));
    }
    return &row;
}

void gdl_DSP::setLiveText(kzParameterTypeLiveText& text, KZStrata& engine, int element, int index, float value)
{
    // Zeroed so that the text is empty if the engine writes nothing.
    char buffer[kzParameterTypeLiveText::kTextSize] = {};
    engine.getParameterText(element, index, buffer, sizeof buffer, value);
    text.setText(buffer);
}

// With a parent, a changed value is handed up and not set here. An unchanged value, or one without
// a parent, goes directly to setParameter, so choosing the same patch again still queues a load.
void gdl_DSP::parameterChanged(float value, int index)
{
    kzDSP_Parent* const parent = getParentDsp();
    if (parent && value != getParameter(index))
        parent->parameterChanged(this, index, value);
    else
        setParameter(index, value);
}

// Gives each row that starts a load its own bit: 0 to 3 the part patches, 4 and 5 paste and
// drag-drop, 6 and 7 the effect presets, from 8 the arpeggiator modes. Every other row gets -1 and
// takes effect at once in setParameter.
int gdl_DSP::loadBit(int row)
{
    if (row >= Table::kPatch && row < Table::kPatch + kPartCount)
        return row - Table::kPatch;
    switch (row) {
    case Table::kPastePart:
        return 4;
    case Table::kDragDropPart:
        return 5;
    case Table::kFx1Preset:
        return 6;
    case Table::kFx2Preset:
        return 7;
    default:
        break;
    }
    for (int p = 0; p < kPartCount; ++p)
        if (row == Table::playRow(p, Table::kArpMode))
            return 8 + p;
    return -1;
}

void gdl_DSP::setParameter(int index, float value)
{
    if (index < 0 || index >= Table::kRowCount)
        return;
    const int bit = loadBit(index);
    if (bit < 0) {
        m_state->setParameter(index, value);
        return;
    }
    // The value is stored before the push, so getParameter answers with it at once and
    // runPendingLoads can read it back if the queue is full.
    storeParameter(index, value);
    if (!m_pendingLoads.tryPush(PendingLoad{index, value}))
        m_lostLoads.fetch_or(1u << bit, kRelaxed);
}

bool gdl_DSP::setData(std::uint32_t id, const void* data, int size)
{
    // Queued loads run before the setup is restored; left in the queue they would later overwrite
    // the restored selections. The lock keeps the worker and idle out in the meantime.
    if (id == kivPlugin::kSetupChunkId || id == kivPlugin::kSetupRestoreId) {
        const std::lock_guard<std::recursive_mutex> lock(m_loadLock);
        runPendingLoads();
        return m_state->setData(id, data, size);
    }
    return m_state->setData(id, data, size);
}

const void* gdl_DSP::getData(std::uint32_t id, int* size)
{
    // Queued loads are applied first so that the saved setup reflects what the user has already
    // chosen.
    if (id == kivPlugin::kSetupChunkId) {
        const std::lock_guard<std::recursive_mutex> lock(m_loadLock);
        runPendingLoads();
        return m_state->getData(id, size);
    }
    return m_state->getData(id, size);
}

// Counts queued rows, rows that missed the queue, and edits a part has put off until its loads are
// done.
bool gdl_DSP::loadsPending() const
{
    if (m_pendingLoads.holdsAny() || m_lostLoads.load(kRelaxed) != 0)
        return true;
    for (const auto& part : m_parts)
        if (part->deferredEditsPending())
            return true;
    return false;
}

bool gdl_DSP::loadWorkPending() const
{
    // In this order: a load taken from the queue is seen as work in hand
    // until it is applied.
    const bool queued = loadsPending() || m_content->schedulePending();
    return queued || m_loadWorkActive.load(std::memory_order_acquire);
}

// Applies queued loads in the order they were set, then the rows that found the queue full, then
// the parts' deferred edits. Callers hold m_loadLock, so two threads do not apply loads at the
// same time.
void gdl_DSP::runPendingLoads()
{
    // A row that found the queue full was set after everything queued: its
    // stored value, read before the queued loads store theirs, comes last.
    const std::uint32_t lost = m_lostLoads.exchange(0, kRelaxed);
    PendingLoad last[kLoadBits] = {};
    int lastCount = 0;
    // The table is scanned only when a bit is set. Each bit stands for one row, so several lost
    // changes to a row end as a single load with its latest value.
    for (int row = 0; lost != 0 && row < Table::kRowCount; ++row) {
        const int bit = loadBit(row);
        if (bit >= 0 && (lost & (1u << bit)) != 0)
            last[lastCount++] = {row, getParameter(row)};
    }
    PendingLoad load{};
    while (m_pendingLoads.tryPop(load))
        m_state->setParameter(load.row, load.value);
    for (int i = 0; i < lastCount; ++i)
        m_state->setParameter(last[i].row, last[i].value);
    // After the loads: an edit made before a patch load then applies the
    // loaded patch's own value, which changes nothing.
    for (auto& part : m_parts)
        part->applyDeferredEdits();
}

// Hands the parts what other threads left in m_routing. Runs at the start of a block and before
// each MIDI event, so these messages keep their place ahead of newer input.
void gdl_DSP::deliverPartMessages()
{
    int part = 0;
    MidiMessage message;
    while (m_routing.takePartMessage(part, message))
        partMidiInput(part, message, false);
    if (const std::uint32_t mask = m_routing.takeRetunes()) {
        // Bit p of the mask stands for part p: a mask of 5 retunes parts 0 and 2, all twelve pitch
        // classes each.
        for (int p = 0; p < kPartCount; ++p) {
            if (mask & (1u << p)) {
                for (int pc = 0; pc < 12; ++pc)
                    m_parts[p]->setPitchClassTuning(pc, tuning(pc));
            }
        }
    }
    // Comes after the queued messages, so a note among them is silenced as well.
    if (const std::uint32_t mask = m_routing.takeAllSoundOffs()) {
        const MidiMessage allSoundOff{MidiMessage::Controller, 120, 0, 0};
        for (int p = 0; p < kPartCount; ++p)
            if (mask & (1u << p))
                partMidiInput(p, allSoundOff, false);
    }
}

bool gdl_DSP::patchBank(int bank, std::string* name, int* itemCount)
{
    const KZStrataBank* const found = m_content->getBank(bank, kStrataPatchBank);
    if (!found)
        return false;
    // The bank's name field need not end with a zero byte.
    constexpr std::size_t kNameField = 32;
    if (name)
        *name = std::string(found->name(), strnlen(found->name(), kNameField));
    if (itemCount)
        *itemCount = found->itemCount();
    return true;
}

std::string gdl_DSP::patchName(int bank, int item)
{
    char text[256];
    m_content->getItemName(kStrataPatchBank, bank, item, text, sizeof text);
    return text;
}

// Takes the lock again when called from openContent, which works because the mutex is recursive.
bool gdl_DSP::buildContentLists()
{
    const std::lock_guard<std::recursive_mutex> lock(m_loadLock);
    m_state->buildContentLists();
    if (!m_state->selectionsRestored())
        return true;
    // The restore loaded the empty patch for selections the content did not
    // hold yet: they load now, as when chosen.
    const gdl_Setup& setup = m_state->setup();
    // All four parts load again from the restored setup.
    for (int p = 0; p < kPartCount; ++p)
        m_state->loadPart(p, setup.parts[p].bank, setup.parts[p].item);
    return true;
}

void gdl_DSP::setKeyRange(int part, int low, int high)
{
    m_routing.setLowKey(part, low);
    m_routing.setHighKey(part, high);
}

// ---- MIDI ----

bool gdl_DSP::midiEvent(const MidiMessage* message)
{
    return midiEvent(message, static_cast<int>(sizeof(MidiMessage)));
}

// Sorts a message to the parts by channel, with key ranges applied to note-ons; controllers go to
// controller(), which ignores the channel. The size matters for system exclusive data, whose bytes
// continue past the MidiMessage fields.
bool gdl_DSP::midiEvent(const MidiMessage* message, int size)
{
    if (!message)
        return true;
    // What a load sent the parts before this message goes first.
    deliverPartMessages();
    const int kind = message->kind();
    const int channel = message->channel();
    const int d1 = message->data1;
    const int d2 = message->data2;
    // The status carries no channel, because the comparison with midiChannel() is made here.
    MidiMessage forPart{static_cast<std::uint8_t>(kind), message->data1, message->data2, 0};

    if (message->status == 0xF0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(message);
        // Accepts only a real-time universal message for scale tuning, in its one-byte (0x08) or
        // two-byte (0x09) form. The size test comes first, since bytes 3 and 4 are read directly.
        if (size >= 5 && d1 == 0x7F && bytes[3] == 0x08 && (bytes[4] == 0x08 || bytes[4] == 0x09))
            applyScaleTuning(bytes, size);
        return true;
    }
    switch (kind) {
    case MidiMessage::Controller:
        controller(d1, d2);
        return true;
    case MidiMessage::ProgramChange:
        return true;
    case MidiMessage::NoteOn:
        // A note-on with velocity 0 acts as a note-off and leaves the switch for the loop below.
        // That loop ignores key ranges, so a note still ends if its part's range changed while the
        // key was held.
        if (d2 > 0) {
            for (int p = 0; p < kPartCount; ++p)
                if (midiChannel(p) == channel && d1 >= lowKey(p) && d1 <= highKey(p))
                    partMidiInput(p, forPart, false);
            // A row waiting to learn a key takes this note, scaled so that key 127 becomes 1.0.
            // Target 0 means that none is waiting.
            const int target = m_routing.takeKeyRangeLearnTarget();
            if (target != 0)
                parameterChanged(static_cast<float>(d1) / 127.0f, target);
            return true;
        }
        break;
    case MidiMessage::NoteOff:
    case 0xA0: // polyphonic pressure
    case MidiMessage::ChannelPressure:
    case MidiMessage::PitchBend:
        break;
    default:
        return true;
    }
    for (int p = 0; p < kPartCount; ++p)
        if (midiChannel(p) == channel)
            partMidiInput(p, forPart, false);
    return true;
}

void gdl_DSP::toAllParts(const MidiMessage& message)
{
    for (int p = 0; p < kPartCount; ++p)
        partMidiInput(p, message, false);
}

// Handles controllers for the whole instrument: 11 and the listed performance and reset
// controllers reach all parts, 7 sets the master gain, and 101, 100 and 6 work together to set a
// registered parameter.
void gdl_DSP::controller(int number, int value)
{
    const MidiMessage message{
        MidiMessage::Controller, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value), 0};
    switch (number) {
    case 11:
        m_routing.setExpression(value);
        toAllParts(message);
        break;
    case 1:
    case 5:
    case 64:
    case 65:
    case 66:
    case 67:
    case 120:
    case 121:
    case 123:
        toAllParts(message);
        break;
    case 7: {
        m_routing.setVolume(value);
        // The gain combines the master level row with the controller, so neither replaces the
        // other.
        m_content->masterGain().store(gdl_laws::masterGain(getParameter(Table::kMasterLevel), value), kRelaxed);
        break;
    }
    case 101:
        // Controller 101 sets the upper seven bits and 100 the lower seven, in either order. 101
        // with 0 and 100 with 1 select parameter 1, the fine tune.
        m_rpn = value * 128 + (m_rpn & 127);
        break;
    case 100:
        m_rpn = (m_rpn & 0x3F80) + value;
        break;
    case 6:
        if (m_rpn == 0) {
            // Ranges up to 12 semitones are used as sent, 24 becomes code 15, and any other value
            // is held at 12.
            const float v = gdl_laws::bendRangeValue(value <= 12 ? value : value == 24 ? 15 : 12);
            for (int p = 0; p < kPartCount; ++p) {
                m_parts[p]->setParameter(0, KZStrata::kBendUp, v);
                m_parts[p]->setParameter(0, KZStrata::kBendDown, v);
                // The row shows the range without setting it again: its 0 to
                // 12 would turn the two octaves of code 15 into one.
                const int row = Table::voiceRow(p, Table::kBendRange);
                const float shown = gdl_laws::bendRangeRow(v);
                storeParameter(row, shown);
                notifyObserver(kzEventValueChanged, row, shown);
            }
        } else if (m_rpn == 1) {
            // Data value 64 gives 0.5, the middle of the row. The row belongs to part 0, and the
            // change goes through parameterChanged so that a parent hears of it.
            parameterChanged(static_cast<float>(value) / 128.0f, Table::editRow(0, Table::kEditFineTune));
        }
        break;
    default:
        break;
    }
}

void gdl_DSP::applyScaleTuning(const std::uint8_t* message, int size)
{
    if (!message || size <= 4)
        return;
    const bool twoBytes = message[4] == 0x09;
    const int needed = kTuningHeaderSize + (twoBytes ? 24 : 12);
    // A message too short for twelve entries is dropped whole, as is one with bit 0 of byte 7
    // clear.
    if (size < needed || (message[7] & 1) == 0)
        return;
    const std::uint8_t* data = message + kTuningHeaderSize;
    for (int pc = 0; pc < 12; ++pc) {
        // Two bytes form a 14-bit number around 64, 0: that pair is 0 cents, 0, 0 is -100 and 127,
        // 127 just under 100. A single byte counts whole cents from 64, so 0 to 127 means -64 to
        // 63.
        float cents;
        if (twoBytes)
            cents = static_cast<float>(((data[2 * pc] - 64) * 128 + data[2 * pc + 1]) * 100) / 8192.0f;
        else
            cents = static_cast<float>(data[pc] - 64);
        m_routing.setTuning(pc, cents);
        for (auto& part : m_parts)
            part->setPitchClassTuning(pc, cents);
    }
}

// ---- Idle ----

void gdl_DSP::idle()
{
    // Told first, before the lock can make this call wait, so the worker knows that the host's
    // idle is alive.
    m_loadWorker.noteHostIdle();
    {
        const std::lock_guard<std::recursive_mutex> lock(m_loadLock);
        // Raised before loads leave the queue. The release store below pairs with the acquire in
        // loadWorkPending, so an audio thread that sees false also sees the finished work.
        m_loadWorkActive.store(true, std::memory_order_relaxed);
        runPendingLoads();
        for (auto& part : m_parts)
            part->processUnloadQueue();
        m_content->manageMemory();
        m_loadWorkActive.store(false, std::memory_order_release);
    }
    m_meters.idleCount.fetch_add(1, kRelaxed);
    const std::uint32_t silenced = m_silencedSamples.load(kRelaxed);
    // Logs only what has been added since the last tick; unsigned subtraction stays right if the
    // counter wraps.
    if (silenced != m_silencedLogged) {
        strataLog("Warning - %u output samples that were not numbers went out as silence", silenced - m_silencedLogged);
        m_silencedLogged = silenced;
    }
    kzDSP::idle();
}

bool gdl_DSP::openContent(const char* path, const char* listingPath)
{
    if (!path)
        return false;
    const std::lock_guard<std::recursive_mutex> lock(m_loadLock);
    auto* const file = new KZStrataFile_QFile(QString::fromUtf8(path));
    // The content owns the file from here, whether it opens or not.
    if (!file->file().open(QIODevice::ReadOnly) || !m_content->open(file))
        return false;
    if (m_content->debug() && listingPath) {
        if (std::FILE* listing = std::fopen(listingPath, "w"))
            m_content->writeListing(listing);
    }
    return buildContentLists();
}

void gdl_DSP::runLoadPasses(int passes)
{
    // A patch load requests its items and a loaded keymap its samples: each
    // pass may give the next one work, and every pass either loads or ends.
    m_loadWorkActive.store(true, std::memory_order_relaxed);
    // Ends early once no load or scheduled item is left; the pass count bounds the work if each
    // pass keeps creating more. The caller must hold m_loadLock.
    for (int pass = 0; pass < passes && (loadsPending() || m_content->schedulePending()); ++pass) {
        runPendingLoads();
        for (auto& part : m_parts)
            part->processUnloadQueue();
        m_content->scheduleMemory();
    }
    m_loadWorkActive.store(false, std::memory_order_release);
}

// Brings pending loads to rest on the calling thread, up to the pass limit.
void gdl_DSP::settle()
{
    const std::lock_guard<std::recursive_mutex> lock(m_loadLock);
    runLoadPasses(kSettlePasses);
}

void gdl_DSP::startLoadWorker()
{
    m_loadWorker.start();
}

void gdl_DSP::serviceLoads()
{
    const std::lock_guard<std::recursive_mutex> lock(m_loadLock);
    runLoadPasses(kSettlePasses);
}

// Leaves queued loads alone: it does only the unloading and memory upkeep that idle would do.
void gdl_DSP::serviceIdleWork()
{
    // Only while the host runs no idle tick: its engine half, at its pace.
    const std::lock_guard<std::recursive_mutex> lock(m_loadLock);
    for (auto& part : m_parts)
        part->processUnloadQueue();
    m_content->manageMemory();
}
