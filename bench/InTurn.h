#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <utility>

// For benchmarks that time new code against the old code it replaced, in turn, block for block in
// one run: these machines are noisy, the ratio of the two is not. The host rate, block size and
// test signal are every audio benchmark's.
namespace InTurn
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    // A host block of quiet stereo noise, the same in every benchmark.
    inline juce::AudioBuffer<float> stereoNoise()
    {
        juce::Random random (1);
        juce::AudioBuffer<float> source (2, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                source.setSample (channel, i, 0.5f * random.nextFloat() - 0.25f);

        return source;
    }

    template <typename Function>
    double secondsOf (Function&& function)
    {
        const auto start = std::chrono::steady_clock::now();
        function();
        benchmark::ClobberMemory();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    // Each iteration times one host block of the old code, then of the new (each callable returns
    // the seconds it measured). The reported time is the new code's; "speedup" is the old time over
    // the new, "realTimeFactor" seconds of audio per second of the new code's CPU. Returns the old
    // and the new totals.
    template <typename TimeOld, typename TimeNew>
    std::pair<double, double> timeInTurn (benchmark::State& state, TimeOld&& timeOld, TimeNew&& timeNew)
    {
        auto oldSeconds = 0.0, newSeconds = 0.0;

        for (auto _ : state)
        {
            oldSeconds += timeOld();
            const auto seconds = timeNew();
            newSeconds += seconds;
            state.SetIterationTime (seconds);
        }

        state.counters["speedup"] = oldSeconds / newSeconds;
        state.counters["realTimeFactor"] = (double) state.iterations() * blockSize / hostRate / newSeconds;
        return { oldSeconds, newSeconds };
    }
}
