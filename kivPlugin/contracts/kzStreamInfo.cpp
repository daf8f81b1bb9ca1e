/*
 * Holds the stream and transport values as separate relaxed atomics and derives the beat lengths
 * from tempo and sample rate. The derivation sits in setTempo, and setSampleRate runs it again
 * with the stored tempo. storeTempo and the two beat-length setters bypass it, so a caller who
 * uses them must keep the values in step. advance moves the song position by the stored beats per
 * sample.
 */
#include "kivPlugin/contracts/kzStreamInfo.h"

#include "kivPlugin/contracts/InterfaceIds.h"

#include <cmath>
#include <cstdlib>

namespace {

// Relaxed order promises nothing between fields: a reader on another thread can see a new tempo
// together with the old beat lengths.
constexpr auto kRelaxed = std::memory_order_relaxed;

bool isUsableRate(double x)
{
    return std::isfinite(x) && x > 0.0;
}

} // namespace

kzStreamInfo::kzStreamInfo()
{
    setId(kivPlugin::kStreamInfoId);
}

kzStreamInfo::~kzStreamInfo()
{
    // free ignores null; a block put here would have to come from malloc.
    std::free(m_reserved1);
    std::free(m_reserved2);
}

bool kzStreamInfo::setTempo(double bpm)
{
    if (!isUsableRate(bpm))
        return false;
    // Only the answer depends on the change. The beat lengths are worked out again even for an
    // equal tempo, which setSampleRate relies on.
    const bool changed = bpm != m_tempo.load(kRelaxed);
    m_tempo.store(bpm, kRelaxed);
    // 120 bpm at 44100 Hz gives 2 / 44100, about 0.0000454 beats per sample, and so 22050 samples
    // per beat.
    const double beatsPerSample = bpm * (1.0 / 60.0) / m_sampleRate.load(kRelaxed);
    m_beatsPerSample.store(beatsPerSample, kRelaxed);
    m_samplesPerBeat.store(1.0 / beatsPerSample, kRelaxed);
    return changed;
}

void kzStreamInfo::advance(int frames)
{
    // 512 frames at 22050 samples per beat add about 0.0232 beats.
    m_songPosition.store(m_songPosition.load(kRelaxed) + frames * m_beatsPerSample.load(kRelaxed), kRelaxed);
}

float kzStreamInfo::getSampleRate()
{
    return m_sampleRate.load(kRelaxed);
}

void kzStreamInfo::setSampleRate(const float& rate)
{
    if (!isUsableRate(rate))
        return;
    // Stored first, because setTempo divides by the stored rate.
    m_sampleRate.store(rate, kRelaxed);
    setTempo(m_tempo.load(kRelaxed));
}

int kzStreamInfo::getMaxBlockSize()
{
    return m_maxBlockSize.load(kRelaxed);
}

void kzStreamInfo::setMaxBlockSize(const int& frames)
{
    m_maxBlockSize.store(frames, kRelaxed);
}

int kzStreamInfo::getNumInputs()
{
    return m_numInputs.load(kRelaxed);
}

void kzStreamInfo::setNumInputs(const int& count)
{
    m_numInputs.store(count, kRelaxed);
}

int kzStreamInfo::getNumOutputs()
{
    return m_numOutputs.load(kRelaxed);
}

void kzStreamInfo::setNumOutputs(const int& count)
{
    m_numOutputs.store(count, kRelaxed);
}

double kzStreamInfo::getSongPosition()
{
    return m_songPosition.load(kRelaxed);
}

void kzStreamInfo::setSongPosition(const double& beats)
{
    m_songPosition.store(beats, kRelaxed);
}

double kzStreamInfo::getBarOffset()
{
    return m_barOffset.load(kRelaxed);
}

void kzStreamInfo::setBarOffset(const double& beats)
{
    m_barOffset.store(beats, kRelaxed);
}

double kzStreamInfo::getBarLength()
{
    return m_barLength.load(kRelaxed);
}

void kzStreamInfo::setBarLength(const double& beats)
{
    m_barLength.store(beats, kRelaxed);
}

double kzStreamInfo::getTempo()
{
    return m_tempo.load(kRelaxed);
}

void kzStreamInfo::storeTempo(const double& bpm)
{
    if (isUsableRate(bpm))
        m_tempo.store(bpm, kRelaxed);
}

double kzStreamInfo::getBeatsPerSample()
{
    return m_beatsPerSample.load(kRelaxed);
}

void kzStreamInfo::setBeatsPerSample(const double& value)
{
    m_beatsPerSample.store(value, kRelaxed);
}

double kzStreamInfo::getSamplesPerBeat()
{
    return m_samplesPerBeat.load(kRelaxed);
}

void kzStreamInfo::setSamplesPerBeat(const double& value)
{
    m_samplesPerBeat.store(value, kRelaxed);
}

bool kzStreamInfo::isPlaying()
{
    return m_playing.load(kRelaxed);
}

void kzStreamInfo::setPlaying(const bool& playing)
{
    m_playing.store(playing, kRelaxed);
}

void* kzStreamInfo::getReservedPointer1()
{
    return m_reserved1;
}

void* kzStreamInfo::getReservedPointer2()
{
    return m_reserved2;
}

bool kzStreamInfo::isOffline()
{
    return m_offline.load(kRelaxed);
}

void kzStreamInfo::setOffline(const bool& offline)
{
    m_offline.store(offline, kRelaxed);
}
