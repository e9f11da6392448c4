#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// juce::dsp::Oversampling<float> for exactly two channels, with the same numbers bit for bit (the
// same filter designs, the same arithmetic in the same order, the same latency compensation), only
// faster: the channels run side by side in one SSE register, and in the IIR stages the two polyphase
// paths as well, so that their serial allpass recursions overlap; the FIR half-band computes four
// outputs at a time, each summed in JUCE's order. Same interface as the part of JUCE's class the
// framework uses. Stages are added and initProcessing called off the audio thread (they allocate);
// processing and reset allocate nothing.
class StereoOversampler
{
public:
    using FilterType = juce::dsp::Oversampling<float>::FilterType;

    StereoOversampler();
    ~StereoOversampler();

    void addDummyOversamplingStage();
    void addOversamplingStage (FilterType type,
                               float normalisedTransitionWidthUp, float stopbandAmplitudedBUp,
                               float normalisedTransitionWidthDown, float stopbandAmplitudedBDown);
    void clearOversamplingStages();

    void setUsingIntegerLatency (bool useIntegerLatency) noexcept;
    float getLatencyInSamples() const noexcept;
    size_t getOversamplingFactor() const noexcept;

    void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling);
    void reset() noexcept;

    // Both blocks have two channels.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    // One factor-of-two (or pass-through) stage; its kinds live in the .cpp.
    struct Stage;

private:
    float getUncompensatedLatency() const noexcept;
    void updateDelayLine();
    void processFractionalDelay (juce::dsp::AudioBlock<float>& block) noexcept;

    std::vector<std::unique_ptr<Stage>> stages;
    size_t factorOversampling = 1;
    bool shouldUseIntegerLatency = false;
    bool isReady = false;

    // The Thiran fractional delay of juce::dsp::DelayLine (at most 8 samples) that makes the
    // latency whole, both channels in step.
    static constexpr int delaySize = 9;
    alignas (16) float delayRing[delaySize][2] {};
    float delayOutput[2] {};
    int delayPosition = 0;
    float fractionalDelay = 0.0f, delayFrac = 0.0f, thiranAlpha = 0.0f;
    int delayInt = 0;
};

// The framework's over-sampling, ready for blocks of up to maximumBlockSize: whole-sample latency,
// no stages at index 0, else 2^index times, the first stage minimum phase (polyphase IIR) or linear
// phase (equiripple FIR), the further ones polyphase IIR. A template, so that tests can configure
// juce::dsp::Oversampling<float> the same way.
template <typename Oversampler>
void configureFrameworkOversampler (Oversampler& oversampler, int index, bool linearPhase, size_t maximumBlockSize)
{
    using Filter = juce::dsp::Oversampling<float>::FilterType;

    oversampler.clearOversamplingStages();
    oversampler.setUsingIntegerLatency (true);

    if (index < 1)
    {
        oversampler.addDummyOversamplingStage();
    }
    else
    {
        oversampler.addOversamplingStage (linearPhase ? Filter::filterHalfBandFIREquiripple : Filter::filterHalfBandPolyphaseIIR,
                                          0.05f, -90.0f, 0.05f, -90.0f);

        for (int stage = 2; stage <= index; ++stage)
            oversampler.addOversamplingStage (Filter::filterHalfBandPolyphaseIIR, 0.125f, -75.0f, 0.125f, -75.0f);
    }

    oversampler.initProcessing (maximumBlockSize);
}
