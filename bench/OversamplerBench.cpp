#include "InTurn.h"
#include "processor/SettingCodes.h"
#include "processor/StereoOversampler.h"

// The framework's over-sampler against juce::dsp::Oversampling<float>, configured alike, block for
// block in one run: one host block up, then down, as the audio path does. The reported time is
// StereoOversampler's; "speedup" is JUCE's time over it.

namespace
{
    using InTurn::blockSize;

    template <typename Oversampler>
    void configure (Oversampler& oversampler, int code)
    {
        configureFrameworkOversampler (oversampler, OversamplingCode::indexOf (code), OversamplingCode::isLinearPhase (code), (size_t) blockSize);
    }

    template <typename Oversampler>
    double timeOneBlock (Oversampler& oversampler, juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& source)
    {
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        return InTurn::secondsOf ([&]
        {
            auto up = oversampler.processSamplesUp (block);
            benchmark::DoNotOptimize (up.getChannelPointer (0));
            oversampler.processSamplesDown (block);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        });
    }

    void oversamplerAgainstJuce (benchmark::State& state)
    {
        const auto code = (int) state.range (0);
        const juce::ScopedNoDenormals noDenormals;

        StereoOversampler ours;
        juce::dsp::Oversampling<float> juces (2);
        configure (ours, code);
        configure (juces, code);

        const auto source = InTurn::stereoNoise();
        juce::AudioBuffer<float> buffer (2, blockSize);
        InTurn::timeInTurn (state, [&] { return timeOneBlock (juces, buffer, source); }, [&] { return timeOneBlock (ours, buffer, source); });
    }
}

BENCHMARK (oversamplerAgainstJuce)->ArgName ("code")->UseManualTime()->Arg (1)->Arg (3)->Arg (5)->Arg (7);
