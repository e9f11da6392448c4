/*
 * Runs WholeSampleDelay and JUCE's delay line side by side on the same random input and demands
 * identical bits after each block. A case sets the block sizes, the delay and its changes, an
 * optional reset and whether some blocks only feed the delay. Both objects get the same calls in
 * the same order, since their output depends on the history so far. The seed is fixed, so a
 * reported block number can be reproduced.
 */
#include <gtest/gtest.h>

#include "processor/DelayHistory.h"
#include "support/BufferComparison.h"

#include <limits>
#include <string>
#include <vector>

// The block-wise delay against juce::dsp::DelayLine<float, None> with a push and a pop per sample, as
// the host path used it: the same samples out, bit for bit, NaN and signed zeros included.

namespace
{
    constexpr int maxDelay = 240;

    struct Case
    {
        std::string name;
        int maximumBlockSize;
        // Used in turn and repeated, so the list must not be empty; a size of 0 is a valid block.
        std::vector<int> blockSizes;
        int numBlocks;
        float delay;
        std::vector<std::pair<int, float>> delayChanges; // block, new delay
        // -1 matches no block, so the case runs without a reset.
        int resetBlock = -1;
        bool discardEvery3rd = false; // the path that only feeds the delay
    };

    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    class WholeSampleDelayAgainstJuce : public testing::TestWithParam<Case> {};
}

TEST_P (WholeSampleDelayAgainstJuce, SameDelayedSamples)
{
    const auto& c = GetParam();
    const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) c.maximumBlockSize, 2 };

    WholeSampleDelay delay (maxDelay);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> expected (maxDelay);
    delay.prepare (spec);
    expected.prepare (spec);
    delay.setDelay (c.delay);
    expected.setDelay (c.delay);

    const auto longest = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());
    juce::AudioBuffer<float> buffer (2, longest), expectedBuffer (2, longest);
    juce::Random random (3);
    // A plain copy keeps these values bit for bit, while arithmetic may not: adding +0 to -0 gives
    // +0.
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), -0.0f, std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::infinity() };

    for (int block = 0; block < c.numBlocks; ++block)
    {
        for (const auto& [at, newDelay] : c.delayChanges)
        {
            if (at == block)
            {
                // JUCE's line without interpolation uses the whole part only, so a delay of 2.6
                // has to act as 2 samples.
                delay.setDelay (newDelay);
                expected.setDelay (newDelay);
            }
        }

        if (block == c.resetBlock)
        {
            delay.reset();
            expected.reset();
        }

        // With sizes { 37, 512, 0, 3 }, block 5 takes index 1 and has 512 samples.
        const auto numSamples = c.blockSizes[(size_t) block % c.blockSizes.size()];
        buffer.setSize (2, numSamples, false, false, true);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, random.nextInt (20) == 0 ? specials[random.nextInt (4)] : random.nextFloat() - 0.5f);

        // Copied before the delay runs, because it overwrites buffer in place.
        expectedBuffer.makeCopyOf (buffer, true);
        // Holds for blocks 1, 4, 7 and so on. Both buffers then keep their input, so the
        // comparison shows that it was left alone, and later blocks show whether it was stored.
        const auto discard = c.discardEvery3rd && block % 3 == 1;

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            delay.process (channel, samples, discard ? nullptr : samples, numSamples);

            auto* expectedSamples = expectedBuffer.getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i)
            {
                // Pushing first lets a delay of 0 return the sample just pushed. The pop is needed
                // even when its result is dropped, as it moves the read position.
                expected.pushSample (channel, expectedSamples[i]);
                const auto popped = expected.popSample (channel);

                if (! discard)
                    expectedSamples[i] = popped;
            }
        }

        ASSERT_TRUE (TestSupport::bitIdentical (buffer, expectedBuffer)) << "block " << block;
    }
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Cases, WholeSampleDelayAgainstJuce, testing::Values (
    Case { "noDelay", 512, { 512 }, 20, 0.0f, {} },
    Case { "oneSampleSingleBlocks", 512, { 1 }, 2000, 1.0f, {} },
    Case { "maximumOddBlocks", 512, { 37, 512, 0, 3 }, 200, 240.0f, {}, 100 },
    Case { "changesWhileRunning", 256, { 256, 100 }, 120, 3.0f, { { 10, 240.0f }, { 40, 0.0f }, { 70, 17.0f }, { 90, 2.6f } }, 60, true },
    // The host sent more than it announced: the delay still takes all of it.
    Case { "blocksLongerThanPrepared", 64, { 64, 200, 1000 }, 30, 100.0f, { { 12, 240.0f } } },
    Case { "feedOnlyInBetween", 512, { 480 }, 30, 31.0f, {}, -1, true }),
    [] (const testing::TestParamInfo<Case>& caseInfo) { return caseInfo.param.name; });
