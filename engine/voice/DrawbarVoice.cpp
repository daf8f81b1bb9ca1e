// The drawbar organ voice: nine harmonic partials read from the item's
// tonewheel table at three positions (octaves, fifths and the third),
// weighted by the nine drawbar levels, with a decaying percussion on the
// second or third harmonic and a noise key click. High keys fold the upper
// drawbars back an octave, as tonewheel organs do at the top of their range.

#include "engine/voice/DrawbarVoice.h"

#include "engine/content/KZStrataBytes.h"
#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrata.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/voice/KZStrataRenderModes.h"
#include "engine/voice/KZStrataVoice.h"
#include "engine/voice/VoiceFilterStep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

using strata::kLn2;
using strata::readU32;

using Organ = KZStrataOrganVoiceState;

enum Position : int { kOctaves = 0, kFifths = 1, kThird = 2 };
enum PercussionTrigger : int { kTriggerNormal = 0, kTriggerVelocity = 1, kTriggerMono = 2, kTriggerPoly = 3 };
enum Fold : int { kFoldA = 0, kFoldB = 1, kFoldC = 2, kFoldD = 3 };

constexpr int kFrame = 8; // values per frame: the partials of one tonewheel group
constexpr std::uint32_t kTuningOffset = 4;
constexpr std::uint32_t kStartsOffset = 16;
constexpr std::uint32_t kLengthsOffset = 64;
constexpr std::uint32_t kHeaderSize = kLengthsOffset + 12 * 4;
// Partials read at each position: 5 octaves, 3 fifths, 1 third.
constexpr int kPartials[Organ::kPositions] = {5, 3, 1};
// A sample moves at most 4 frames: a cycle shorter than that could need
// more than one wrap.
constexpr int kShortestCycle = 4 * kFrame;
constexpr int kLowestKey = 36;
constexpr int kHighestKey = 120;
constexpr float kOutputScale = 7.5e-9f;
constexpr float kLoudPercussion = 9000.0f;
constexpr float kSilentPercussion = 1e-8f;
// The item's own tuning is a small correction; anything beyond an octave
// or two is damage.
constexpr float kTuningLimit = 2.0f;

// The model value of the part shapes the organ: exactly 0.5 folds drawbars
// at half their level, and a loud percussion lowers the organ's level by it.
// A model of 0 is taken as no lowering: a factor of 0 would silence every
// note that has loud percussion.
float modelLowering(float model)
{
    return model > 0.0f ? model : 1.0f;
}

float readF32(const std::uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A read position of a pitch class with its offset inside the first frame;
// false when its cycle, the partials it reads and the frame read ahead for
// the interpolation do not lie inside the item.
bool setPosition(Organ& o, int position, const std::uint8_t* item, std::uint32_t size, int pitchClass, int offset)
{
    const std::int64_t start = static_cast<std::int64_t>(readU32(item + kStartsOffset + 4 * pitchClass)) + offset;
    const std::int64_t length = readU32(item + kLengthsOffset + 4 * pitchClass);
    const std::int64_t values = size / 2;
    const std::int64_t last = start + length - 1 + kPartials[position] - 1 + kFrame;
    if (start < 0 || length < kShortestCycle || last >= values)
        return false;
    o.position[position] = static_cast<int>(start);
    o.length[position] = static_cast<int>(length);
    o.end[position] = static_cast<int>(start + length - 1);
    return true;
}

// The highest percussion among the part's other held organ voices, -1 when
// none sounds.
float runningPercussion(const KZStrataVoice& self, const KZStrata* part)
{
    float m = -1.0f;
    if (!part)
        return m;
    for (int i = 0; i < part->activeVoiceCount(); ++i) {
        const KZStrataVoice& other = part->voice(part->activeEntry(i).voice);
        if (&other != &self && other.renderMode() == kRenderDrawbar && other.releaseState == kVoicePlaying)
            m = std::max(m, other.organ.percussion);
    }
    return m;
}

float startPercussion(const KZStrataDrawbarSettings& d, float running, int velocity)
{
    if (d.percussion == 0)
        return 0.0f;
    const float p = d.percussionLevel;
    const bool alone = running <= -0.5f;
    switch (d.percussionTrigger) {
    case kTriggerVelocity:
        return velocity > 80 ? p : (alone ? p : running);
    case kTriggerMono:
        return alone ? p : 0.0f;
    case kTriggerPoly:
        return p;
    default:
        // A new key of a held chord carries the running percussion on.
        return alone ? p : running;
    }
}

// The element's drawbar words as targets, folded for the key.
void loadDrawbars(KZStrataVoice& v)
{
    Organ& o = v.organ;
    const KZStrataDrawbarSettings& d = v.element->values().drawbar;
    o.stamp = v.element->parameterStamp();
    int* t = o.target;
    for (int i = 0; i <= Organ::kDrawbars; ++i)
        t[i] = d.words[i];
    const int s = o.shift;
    if (o.fold[kFoldA]) {
        t[3] += t[4] >> s;
        t[4] = 0;
    }
    if (o.fold[kFoldB] >= 1) {
        t[2] += t[3] >> s;
        t[3] = 0;
    }
    if (o.fold[kFoldB] >= 2) {
        t[1] += t[2] >> s;
        t[2] = 0;
    }
    if (o.fold[kFoldB] == 3) {
        t[0] += t[1] >> s;
        t[1] = 0;
    }
    if (o.fold[kFoldC]) {
        t[6] += t[7] >> s;
        t[7] = 0;
    }
    if (o.fold[kFoldD]) {
        t[6] = (t[6] >> s) + t[5];
        t[5] = 0;
    }
}

// Sets the three read positions for key K; false when the item cannot play it.
bool setPositions(Organ& o, const std::uint8_t* item, std::uint32_t size, int K, float r)
{
    if (!item || size < kHeaderSize)
        return false;
    const int pitchClass = K % 12;
    const int octave = K / 12;
    if (!setPosition(o, kOctaves, item, size, pitchClass, octave - 3))
        return false;

    int fifth = pitchClass + 7;
    const int carry = fifth >= 12 ? 1 : 0;
    fifth -= 12 * carry;
    const int lower = (K > 95 ? 1 : 0) + (K > 107 ? 1 : 0) + (K > 119 ? 1 : 0);
    if (!setPosition(o, kFifths, item, size, fifth, 1 + octave - 3 + carry - lower))
        return false;
    // A random phase between the octave and fifth wheels.
    const int frames = o.length[kFifths] / kFrame;
    o.position[kFifths] += kFrame * std::min(strata::truncate(r * static_cast<float>(frames)), frames - 1);

    int third = fifth + 9;
    const int carry2 = third >= 12 ? 1 : 0;
    third -= 12 * carry2;
    return setPosition(o, kThird, item, size, third, 2 + std::min(octave - 3 + carry + carry2, 5));
}

void startDrawbarVoice(KZStrataVoice& v, const KZStrataVoiceStart& start)
{
    const KZStrataElement& element = start.element;
    const KZStrataElementValues& e = element.values();
    const KZStrataDrawbarSettings& d = e.drawbar;
    Organ& o = v.organ;
    o = Organ{};
    v.maxIncrement = 4.0f;

    const float coarse = static_cast<float>(e.octave + e.semitones);
    const float tracked = static_cast<float>(start.key - 60) * e.pitchKeytrack;
    const int K = std::clamp(strata::truncate(coarse + 60.5f + e.cents + tracked), kLowestKey, kHighestKey);

    const std::uint8_t* item = element.playingData();
    const std::uint32_t size = element.playingSize();
    float tuning = 0.0f;
    if (setPositions(o, item, size, K, v.rng.unit())) {
        o.table = item;
        tuning = readF32(item + kTuningOffset);
        if (!(std::fabs(tuning) <= kTuningLimit))
            tuning = 0.0f;
    }
    v.basePitch = std::log(44100.0f / start.outputRate) + static_cast<float>(60 - K) * kLn2 / 12.0f + tuning;

    o.fold[kFoldA] = K > 78;
    o.fold[kFoldB] = K > 114 ? 3 : K > 102 ? 2 : K > 90 ? 1 : 0;
    o.fold[kFoldC] = K > 83;
    o.fold[kFoldD] = K > 95;
    const float model = start.part ? start.part->getParameter(0, KZStrataPatchParameters::kModel) : 0.0f;
    o.shift = model == 0.5f ? 1 : 0;

    o.percussion = startPercussion(d, runningPercussion(v, start.part), start.velocity);
    o.decay = d.percussionDecay;
    o.split = d.percussionHarmonic;
    o.scale = kOutputScale * (o.percussion > kLoudPercussion ? modelLowering(model) : 1.0f);

    o.click = d.clickLength;
    if (start.velocity < 10)
        o.click += o.click / 2;
    o.clickCoefficient = (20000.0f + 200.0f * static_cast<float>(K - 64)) / start.outputRate;
    o.clickLevel = d.keyClick;
    o.noise.seed(128.0f + v.rng.unit());

    o.moving = -1;
    loadDrawbars(v);
}

void drawbarTick(KZStrataVoice& v)
{
    Organ& o = v.organ;
    o.step = static_cast<std::int32_t>(65536.0f * v.increment);
    if (o.click > 0) {
        o.noise.increment();
        if (--o.click == 0)
            o.clickLevel = 0.0f;
    }
    o.percussion *= o.decay;
    o.percussionB = strata::truncate(o.percussion * o.split);
    o.percussionA = strata::truncate(o.percussion) - o.percussionB;
}

inline int tableValue(const std::uint8_t* table, int index)
{
    std::int16_t v;
    std::memcpy(&v, table + 2 * static_cast<std::size_t>(index), sizeof v);
    return v;
}

// Partial h at position p, between two frames: the difference times the
// 16-bit fraction needs more than 32 bits.
inline float partial(const std::uint8_t* table, int p, int h, std::int64_t fraction)
{
    const int a = tableValue(table, p + h);
    const int b = tableValue(table, p + kFrame + h);
    return static_cast<float>(a + static_cast<int>((static_cast<std::int64_t>(b - a) * fraction) >> 16));
}

template <int Tap> void renderRun(KZStrataVoice& v, float* out, int n)
{
    Organ& o = v.organ;
    const std::uint8_t* table = o.table;
    int* level = o.level;
    const int moving = o.moving;
    const int target = o.target[moving];
    const int direction = o.direction;
    const float percussionA = static_cast<float>(o.percussionA);
    const float percussionB = static_cast<float>(o.percussionB);
    const float scale = o.scale;
    const bool clicking = o.click > 0;

    const KZStrataFilterStepCoefficients c(v.filter);
    KZStrataFilterChannel f = v.filter.channel[0];
    KZStrataGainRamp gains(v);
    float x = 0.0f;
    for (int i = 0; i < n; ++i) {
        o.phase += static_cast<std::uint32_t>(o.step);
        if (o.phase >= 65536u) {
            const int frames = static_cast<int>(o.phase >> 16);
            for (int p = 0; p < Organ::kPositions; ++p) {
                o.position[p] += kFrame * frames;
                if (o.position[p] > o.end[p])
                    o.position[p] -= o.length[p];
            }
            o.phase &= 0xFFFFu;
        }
        if (level[moving] != target)
            level[moving] += direction;

        const std::int64_t fraction = o.phase;
        const int a = o.position[kOctaves];
        const int b = o.position[kFifths];
        const float sum = partial(table, a, 0, fraction) * static_cast<float>(level[0]) +
            partial(table, a, 1, fraction) * static_cast<float>(level[1]) +
            partial(table, a, 2, fraction) * (static_cast<float>(level[2]) + percussionA) +
            partial(table, a, 3, fraction) * static_cast<float>(level[3]) +
            partial(table, a, 4, fraction) * static_cast<float>(level[4]) +
            partial(table, b, 0, fraction) * static_cast<float>(level[5]) +
            partial(table, b, 1, fraction) * (static_cast<float>(level[6]) + percussionB) +
            partial(table, b, 2, fraction) * static_cast<float>(level[7]) +
            partial(table, o.position[kThird], 0, fraction) * static_cast<float>(level[8]);
        x = sum * scale;
        if (clicking) {
            o.clickState += ((o.noise.value() - 128.0f) - o.clickState) * o.clickCoefficient;
            o.noise.multiply();
            x -= x * o.clickLevel * o.clickState;
        }
        gains.add(out + 2 * i, strataFilterStep<Tap>(f, x, c));
    }
    v.filter.channel[0] = f;
    gains.store(v);
    v.filterInput = x;
}

// One drawbar at a time glides toward its target: the first one, from the
// one that moved last, that is not at its target yet.
void chooseMovingDrawbar(Organ& o)
{
    if (o.moving < 0) {
        std::copy(o.target, o.target + Organ::kDrawbars, o.level);
        o.moving = 0;
        o.direction = 0;
        return;
    }
    for (int k = 0; k < Organ::kDrawbars; ++k) {
        const int i = (o.moving + k) % Organ::kDrawbars;
        if (o.level[i] != o.target[i]) {
            o.moving = i;
            o.direction = o.level[i] < o.target[i] ? 1 : -1;
            return;
        }
    }
    o.direction = 0;
}

void renderSilentTicks(KZStrataVoice& v, float* buffer, int frames)
{
    strataRenderTicks(v, buffer, frames, &drawbarTick, [](KZStrataVoice&, float*, int) {});
}

void renderDrawbar(KZStrataVoice& v, float* buffer, int frames)
{
    Organ& o = v.organ;
    if (!o.table)
        return renderSilentTicks(v, buffer, frames);
    if (v.element->parameterStamp() != o.stamp)
        loadDrawbars(v);
    if (o.percussion < kSilentPercussion)
        o.percussion = 0.0f;
    chooseMovingDrawbar(o);
    strataWithFilterTap(v.filter.tap,
        [&](auto tap) { strataRenderTicks(v, buffer, frames, &drawbarTick, &renderRun<decltype(tap)::value>); });
}

constexpr KZStrataRenderModeEntry kDrawbarModes[] = {
    {kRenderDrawbar, &renderDrawbar},
};

constexpr KZStrataVoiceKind kDrawbarVoice = {
    kStrataElementDrawbar, &startDrawbarVoice, kDrawbarModes, static_cast<int>(std::size(kDrawbarModes))};

} // namespace

const KZStrataVoiceKind& strataDrawbarVoiceKind()
{
    return kDrawbarVoice;
}

void strataDrawbarRelease(KZStrataVoice& v)
{
    Organ& o = v.organ;
    const KZStrataDrawbarSettings& d = v.element->values().drawbar;
    o.click = d.clickLength;
    o.clickCoefficient *= 0.5f;
    o.clickLevel = d.offClick * d.keyClick;
}
