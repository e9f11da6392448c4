#include <gtest/gtest.h>

#include "processor/LoudnessMeter.h"
#include "support/ReferenceLoudnessMeter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The meter against its sample-by-sample reference copy: after every block the same reading, sums,
// counters and filtered samples, bit for bit, over signals long enough for every window to start and
// complete many times. Each case runs a meter alone and one measuring together with a partner (as
// the processor's input and output meters do), the partner on a signal with silent stretches.

namespace
{
    constexpr int maxBlockSize = 512;

    enum class Signal { sine, noise, clicks, withGaps, loud, nearThreshold, beyondRange };

    struct Case
    {
        std::string name;
        double sampleRate;
        int numChannels;
        double seconds;
        std::vector<int> blockSizes; // used in turn
        Signal signal;
        double resetAt = -1.0;      // seconds into the run
        double reprepareAt = -1.0;
        double reprepareRate = 0.0;
    };

    float sampleOf (Signal signal, juce::int64 position, int channel, double sampleRate, juce::Random& random)
    {
        const auto seconds = (double) position / sampleRate;
        const auto sine = (float) std::sin (juce::MathConstants<double>::twoPi * (997.0 + 300.0 * channel) * seconds);

        switch (signal)
        {
            case Signal::sine:          return 0.8f * sine;
            case Signal::noise:         return random.nextFloat() - 0.5f;
            case Signal::clicks:        return position % 1103 == (juce::int64) channel * 7 ? 1.0f : 0.0f;
            case Signal::withGaps:      return std::fmod (seconds, 1.3) < 0.45 ? 0.0f : 0.3f * sine + 0.1f * random.nextFloat();
            case Signal::loud:          return 2000.0f * (random.nextFloat() - 0.5f);
            case Signal::nearThreshold: return (position / 300) % 2 == 0 ? 1.0e-12f * sine : 2.0e-12f * sine;
            // What the processor can hand a meter at worst: a finite signal raised past the float
            // range by the output gain (never NaN: the input is sanitised and the wet signal checked).
            // The filters' states turn NaN and are snapped back to 0 at the end of the block.
            case Signal::beyondRange:
            {
                if (position % 40013 == 5000)
                    return std::numeric_limits<float>::infinity();
                if (position % 50021 == 7000)
                    return -std::numeric_limits<float>::infinity();
                if (position % 30011 == 9000)
                    return 3.0e19f; // its square overflows
                return 0.5f * sine;
            }
        }

        return 0.0f;
    }

    bool sameBits (const float* a, const float* b, size_t count)
    {
        return std::memcmp (a, b, count * sizeof (float)) == 0;
    }

    testing::AssertionResult sameState (const LoudnessMeter& meter, const reference::LoudnessMeter& expected, int numSamples)
    {
        if (! sameBits (&meter.smoothedLevel, &expected.smoothedLevel, 1))
            return testing::AssertionFailure() << "reading " << meter.smoothedLevel << " against " << expected.smoothedLevel;

        if (meter.accumulators.size() != expected.accumulators.size()
            || ! sameBits (meter.accumulators.data(), expected.accumulators.data(), expected.accumulators.size()))
            return testing::AssertionFailure() << "window sums";

        if (! std::equal (std::begin (meter.windowCounters), std::end (meter.windowCounters), std::begin (expected.windowCounters)))
            return testing::AssertionFailure() << "window counters";

        for (int channel = 0; channel < expected.buffer.getNumChannels(); ++channel)
            if (! sameBits (meter.buffer.getReadPointer (channel), expected.buffer.getReadPointer (channel), (size_t) numSamples))
                return testing::AssertionFailure() << "filtered samples of channel " << channel;

        return testing::AssertionSuccess();
    }

    juce::dsp::ProcessSpec specOf (double sampleRate, int numChannels)
    {
        return { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };
    }

    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    class LoudnessMeterAgainstReference : public testing::TestWithParam<Case> {};
}

TEST_P (LoudnessMeterAgainstReference, SameReadingSumsAndCountersAfterEveryBlock)
{
    const auto& c = GetParam();

    LoudnessMeter meter, paired, partner;
    reference::LoudnessMeter expected, partnerExpected;

    auto prepareAll = [&] (double rate)
    {
        const auto spec = specOf (rate, c.numChannels);

        for (auto* m : { &meter, &paired, &partner })
            m->prepare (spec);

        for (auto* m : { &expected, &partnerExpected })
            m->prepare (spec);
    };

    prepareAll (c.sampleRate);

    juce::Random random (42), partnerRandom (43);
    juce::AudioBuffer<float> block (c.numChannels, maxBlockSize), partnerBlock (c.numChannels, maxBlockSize);
    auto sampleRate = c.sampleRate;
    const auto totalSamples = (juce::int64) (c.seconds * c.sampleRate);
    auto resetPending = c.resetAt >= 0.0;
    auto repreparePending = c.reprepareAt >= 0.0;
    auto completions = 0;
    size_t blockIndex = 0;

    for (juce::int64 position = 0; position < totalSamples; ++blockIndex)
    {
        const auto seconds = (double) position / sampleRate;

        if (resetPending && seconds >= c.resetAt)
        {
            for (auto* m : { &meter, &paired, &partner })
                m->reset();

            expected.reset();
            partnerExpected.reset();
            resetPending = false;
        }

        if (repreparePending && seconds >= c.reprepareAt)
        {
            sampleRate = c.reprepareRate;
            prepareAll (sampleRate);
            repreparePending = false;
        }

        const auto numSamples = c.blockSizes[blockIndex % c.blockSizes.size()];

        for (int i = 0; i < numSamples; ++i)
        {
            for (int channel = 0; channel < c.numChannels; ++channel)
            {
                block.setSample (channel, i, sampleOf (c.signal, position + i, channel, sampleRate, random));
                partnerBlock.setSample (channel, i, sampleOf (Signal::withGaps, position + i, channel, sampleRate, partnerRandom));
            }
        }

        const std::vector<int> countersBefore (std::begin (expected.windowCounters), std::end (expected.windowCounters));
        const auto audio = juce::dsp::AudioBlock<float> (block).getSubBlock (0, (size_t) numSamples);
        const auto partnerAudio = juce::dsp::AudioBlock<float> (partnerBlock).getSubBlock (0, (size_t) numSamples);

        meter.processBlock (audio);
        expected.processBlock (audio);
        partnerExpected.processBlock (partnerAudio);

        // The taken block is a copy: what the caller does to it afterwards is not measured.
        paired.takeBlock (audio);
        partner.takeBlock (partnerAudio);
        audio.clear();
        LoudnessMeter::measureTogether (paired, partner);

        position += numSamples;

        ASSERT_TRUE (sameState (meter, expected, numSamples)) << "block " << blockIndex;
        ASSERT_TRUE (sameState (paired, expected, numSamples)) << "measured together, block " << blockIndex;
        ASSERT_TRUE (sameState (partner, partnerExpected, numSamples)) << "partner, block " << blockIndex;

        for (int k = 0; k < LoudnessMeter::numWindows; ++k)
            completions += expected.windowCounters[k] < countersBefore[(size_t) k] ? 1 : 0;
    }

    // The run went through window completions, and the long ones on to where every window runs.
    EXPECT_GT (completions, 0);

    if (c.seconds > 38.2 && c.resetAt < 0.0 && c.reprepareAt < 0.0)
    {
        for (int k = 0; k < LoudnessMeter::numWindows; ++k)
            EXPECT_GE (expected.windowCounters[k], 0) << "window " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Signals, LoudnessMeterAgainstReference, testing::Values (
    // Past 38.1 s every window runs and one completes every 0.1 s.
    Case { "sineAllWindows48k", 48000.0, 2, 42.0, { 512 }, Signal::sine },
    Case { "loudMono44k", 44100.0, 1, 41.0, { 256 }, Signal::loud },
    Case { "noiseOddBlocksReset", 44100.0, 2, 12.0, { 37 }, Signal::noise, 5.0 },
    Case { "clicksVaryingBlocksReprepared", 96000.0, 2, 10.0, { 1, 512, 7, 300, 0, 129 }, Signal::clicks, -1.0, 4.0, 44100.0 },
    Case { "gapsSingleSamples", 48000.0, 2, 8.0, { 1 }, Signal::withGaps },
    Case { "gapsBlocksReset96k", 96000.0, 2, 11.0, { 480, 33 }, Signal::withGaps, 3.3 },
    Case { "threeChannels", 48000.0, 3, 9.0, { 100, 511 }, Signal::noise, -1.0, 5.0, 96000.0 },
    Case { "nearSilenceThreshold", 48000.0, 2, 5.0, { 512, 64 }, Signal::nearThreshold },
    Case { "beyondFloatRange", 48000.0, 2, 6.0, { 64 }, Signal::beyondRange }),
    [] (const testing::TestParamInfo<Case>& caseInfo) { return caseInfo.param.name; });
