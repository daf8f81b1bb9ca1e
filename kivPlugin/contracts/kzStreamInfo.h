#pragma once

#include "kiv/Component.h"
#include "kivPlugin/contracts/Interfaces.h"

#include <atomic>

// What the DSP side knows of the host's stream and transport. The host side
// writes it per block on the audio thread and at set-up on the user-interface
// thread, the root DSP reads it on the audio thread: every field is an atomic
// word, read and written relaxed.
//
// A sample rate or tempo of 0, below 0 or not finite is refused and the last
// valid value stays, so the derived beat values never become inf or NaN.
class kzStreamInfo : public kiv::CInterfaceComponent, public kivPlugin::IStreamInfoInterface {
public:
    kzStreamInfo();
    ~kzStreamInfo() override;

    bool setTempo(double bpm) override;
    void advance(int frames) override;
    float getSampleRate() override;
    void setSampleRate(const float& rate) override;
    int getMaxBlockSize() override;
    void setMaxBlockSize(const int& frames) override;
    int getNumInputs() override;
    void setNumInputs(const int& count) override;
    int getNumOutputs() override;
    void setNumOutputs(const int& count) override;
    double getSongPosition() override;
    void setSongPosition(const double& beats) override;
    double getBarOffset() override;
    void setBarOffset(const double& beats) override;
    double getBarLength() override;
    void setBarLength(const double& beats) override;
    double getTempo() override;
    void storeTempo(const double& bpm) override;
    double getBeatsPerSample() override;
    void setBeatsPerSample(const double& value) override;
    double getSamplesPerBeat() override;
    void setSamplesPerBeat(const double& value) override;
    bool isPlaying() override;
    void setPlaying(const bool& playing) override;
    void* getReservedPointer1() override;
    void* getReservedPointer2() override;
    bool isOffline() override;
    void setOffline(const bool& offline) override;

private:
    std::atomic<float> m_sampleRate{44100.0f};
    std::atomic<int> m_maxBlockSize{8192};
    std::atomic<int> m_numInputs{2};
    std::atomic<int> m_numOutputs{2};
    std::atomic<double> m_songPosition{0.0};
    std::atomic<double> m_barOffset{0.0};
    std::atomic<double> m_barLength{4.0};
    std::atomic<double> m_tempo{120.0};
    std::atomic<double> m_beatsPerSample{120.0 / 60.0 / 44100.0};
    std::atomic<double> m_samplesPerBeat{22050.0};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_offline{false};
    // Nothing sets them; they are kept for the interface and freed with the object.
    void* m_reserved1 = nullptr;
    void* m_reserved2 = nullptr;
};
