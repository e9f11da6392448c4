#include <benchmark/benchmark.h>

#include "processor/SettingCodes.h"
#include "processor/StereoOversampler.h"

#include <chrono>

// The framework's over-sampler against juce::dsp::Oversampling<float>, configured alike, block for
// block in one run: one host block up, then down, as the audio path does. The reported time is
// StereoOversampler's; "speedup" is JUCE's time over it.

namespace
{
    constexpr int blockSize = 512;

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
        const auto start = std::chrono::steady_clock::now();
        auto up = oversampler.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    void oversamplerAgainstJuce (benchmark::State& state)
    {
        const auto code = (int) state.range (0);
        const juce::ScopedNoDenormals noDenormals;

        StereoOversampler ours;
        juce::dsp::Oversampling<float> juces (2);
        configure (ours, code);
        configure (juces, code);

        juce::Random random (1);
        juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                source.setSample (channel, i, 0.5f * random.nextFloat() - 0.25f);

        auto juceSeconds = 0.0, ourSeconds = 0.0;

        for (auto _ : state)
        {
            juceSeconds += timeOneBlock (juces, buffer, source);
            const auto seconds = timeOneBlock (ours, buffer, source);
            ourSeconds += seconds;
            state.SetIterationTime (seconds);
        }

        state.counters["speedup"] = juceSeconds / ourSeconds;
    }
}

BENCHMARK (oversamplerAgainstJuce)->ArgName ("code")->UseManualTime()->Arg (1)->Arg (3)->Arg (5)->Arg (7);
