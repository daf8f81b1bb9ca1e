/*
 * Carries transport and timing data from a VST2 host to a VST3 processor in two steps that share
 * no state. First, the processor's declared needs become the flags to request from the host.
 * Later, the record the host returns is rebuilt as a process context, where an optional field is
 * read if its flag is set and gets a default otherwise. Constant tables drive the flag and frame
 * rate translation.
 */
#include "host/Vst2TimeInfo.h"

#include <cmath>
#include <limits>

using namespace vst2;
using vst3::FrameRate;
using vst3::ProcessContext;

namespace kivvst {

namespace {

using Requirements = vst3::IProcessContextRequirements;

struct RequestBit {
    vst3::uint32 requirement;
    int32 valid;
};

constexpr RequestBit kRequestBits[] = {
    {Requirements::kNeedSystemTime, kVstNanosValid},
    {Requirements::kNeedProjectTimeMusic, kVstPpqPosValid},
    {Requirements::kNeedBarPositionMusic, kVstBarsValid},
    {Requirements::kNeedCycleMusic, kVstCyclePosValid},
    {Requirements::kNeedSamplesToNextClock, kVstClockValid},
    {Requirements::kNeedTempo, kVstTempoValid},
    {Requirements::kNeedTimeSignature, kVstTimeSigValid},
    {Requirements::kNeedFrameRate, kVstSmpteValid},
};

struct SmpteRate {
    int32 code;
    FrameRate rate;
};

// A rate is a whole frame count plus flags, so 29.97 drop-frame is 30 with both pull-down and
// drop.
constexpr SmpteRate kSmpteRates[] = {
    {kVstSmpte24fps, {24, 0}},
    {kVstSmpte25fps, {25, 0}},
    {kVstSmpte2997fps, {30, FrameRate::kPullDownRate}},
    {kVstSmpte30fps, {30, 0}},
    {kVstSmpte2997dfps, {30, FrameRate::kPullDownRate | FrameRate::kDropRate}},
    {kVstSmpte30dfps, {30, FrameRate::kDropRate}},
    {kVstSmpte239fps, {24, FrameRate::kPullDownRate}},
    {kVstSmpte249fps, {25, FrameRate::kPullDownRate}},
    {kVstSmpte599fps, {60, FrameRate::kPullDownRate}},
    {kVstSmpte60fps, {60, 0}},
};

// The flags both interfaces give the same bit.
constexpr vst3::uint32 kSharedStateBits = kVstTransportPlaying | kVstTransportCycleActive | kVstTransportRecording |
    kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid |
    kVstSmpteValid | kVstClockValid;

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Casting a double that int64 cannot hold is undefined in C++, so the range is tested first. The
// cast drops the fraction: 1000.7 gives 1000.
vst3::int64 samplesOf(double position)
{
    // Beyond what a 64-bit count holds, or no number at all: the start.
    constexpr double kLimit = 9.2e18;
    return std::isfinite(position) && std::fabs(position) < kLimit ? static_cast<vst3::int64>(position) : 0;
}

} // namespace

int32 timeInfoRequest(vst3::uint32 requirements)
{
    // Needs for tempo and time signature give kVstTempoValid | kVstTimeSigValid; requirement bits
    // without a table row add nothing.
    int32 request = 0;
    for (const RequestBit& bit : kRequestBits) {
        if (requirements & bit.requirement)
            request |= bit.valid;
    }
    return request;
}

void toProcessContext(const VstTimeInfo& in, ProcessContext& out)
{
    // Start from a fresh context, or fields skipped below would keep values of an earlier call.
    out = ProcessContext{};
    const auto flags = static_cast<vst3::uint32>(in.flags);
    const auto has = [flags](int32 bit) { return (flags & static_cast<vst3::uint32>(bit)) != 0; };
    out.state = flags & kSharedStateBits;
    out.sampleRate = finiteOr(in.sampleRate, 0.0);
    out.projectTimeSamples = samplesOf(in.samplePos);
    out.systemTime = has(kVstNanosValid) ? samplesOf(in.nanoSeconds) : 0;
    out.projectTimeMusic = has(kVstPpqPosValid) ? finiteOr(in.ppqPos, 0.0) : 0.0;
    out.barPositionMusic = has(kVstBarsValid) ? finiteOr(in.barStartPos, 0.0) : 0.0;
    if (has(kVstCyclePosValid)) {
        out.cycleStartMusic = finiteOr(in.cycleStartPos, 0.0);
        out.cycleEndMusic = finiteOr(in.cycleEndPos, 0.0);
    }
    // A missing flag and a tempo that is not finite both end at 120.
    out.tempo = has(kVstTempoValid) ? finiteOr(in.tempo, 120.0) : 120.0;
    out.timeSigNumerator = 4;
    out.timeSigDenominator = 4;
    if (has(kVstTimeSigValid)) {
        out.timeSigNumerator = in.timeSigNumerator;
        out.timeSigDenominator = in.timeSigDenominator;
    }
    out.samplesToNextClock = has(kVstClockValid) ? in.samplesToNextClock : 0;
    if (has(kVstSmpteValid)) {
        const SmpteRate* known = nullptr;
        for (const SmpteRate& rate : kSmpteRates) {
            if (rate.code == in.smpteFrameRate)
                known = &rate;
        }
        if (known) {
            out.smpteOffsetSubframes = in.smpteOffset;
            out.frameRate = known->rate;
        } else {
            // The bit came over with the shared flags and would otherwise vouch for an offset and
            // rate that were not filled in.
            out.state &= ~static_cast<vst3::uint32>(ProcessContext::kSmpteValid);
        }
    }
}

} // namespace kivvst
