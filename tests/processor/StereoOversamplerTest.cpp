/*
 * Runs StereoOversampler and juce::dsp::Oversampling side by side on identical input and compares
 * bits at two points of each block: after up-sampling and after down-sampling. One shared driver
 * makes the signal, feeds both objects and shapes their over-sampled blocks in between; the two
 * tests differ in how they configure the pair. Filter state carries over from block to block, so
 * both objects must get the same calls in the same order, or later blocks differ.
 */
#include <gtest/gtest.h>

#include "processor/SettingCodes.h"
#include "processor/StereoOversampler.h"
#include "support/BufferComparison.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// StereoOversampler must be juce::dsp::Oversampling<float> bit for bit, configured as the framework
// configures it: the over-sampled blocks, the host-rate output, the latency and the factor.

namespace
{
    constexpr int maxBlock = 1024;

    enum class Signal { sine, noise, clicks, silence, loud };

    // `i` counts from the start of the run, not of the block, so the signals continue across block
    // borders. Clicks fall at 0, 1500, 3000 and so on in the left channel, and 40 samples later in
    // the right. Only noise and loud draw from `random`.
    float sampleOf (Signal signal, int channel, int i, juce::Random& random)
    {
        switch (signal)
        {
            case Signal::sine:    return 0.7f * std::sin (0.031f * (float) i + (float) channel);
            case Signal::noise:   return random.nextFloat() * 2.0f - 1.0f;
            // Sparse clicks, so the filters ring down to tiny states in between.
            case Signal::clicks:  return i % 1500 == 40 * channel ? (channel == 0 ? 1.0f : -0.5f) : 0.0f;
            case Signal::silence: return 0.0f;
            case Signal::loud:    return 4000.0f * (random.nextFloat() * 2.0f - 1.0f);
        }

        return 0.0f;
    }

    // A template, so that both over-sampler types go through one call with the same arguments. No
    // block fed to them afterwards may be longer than maxBlock.
    template <typename Oversampler>
    void configure (Oversampler& oversampler, int code)
    {
        configureFrameworkOversampler (oversampler, OversamplingCode::indexOf (code), OversamplingCode::isLinearPhase (code), (size_t) maxBlock);
    }

    // An AudioBlock only refers to samples owned elsewhere, while bitIdentical compares buffers,
    // hence the copy.
    juce::AudioBuffer<float> copyOf (const juce::dsp::AudioBlock<float>& block)
    {
        juce::AudioBuffer<float> copy ((int) block.getNumChannels(), (int) block.getNumSamples());
        juce::dsp::AudioBlock<float> (copy).copyFrom (block);
        return copy;
    }

    // Stricter than ==, which would accept 0 against -0, and it accepts a NaN with the same bits,
    // which == would reject.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    // Something non-linear between up and down, as the chain is, so the down-sampler filters
    // content the up-sampler did not band-limit.
    void shape (const juce::dsp::AudioBlock<float>& block)
    {
        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            // Written in place, so the change reaches the down-sampler. Positive samples are
            // scaled by 1.1 and negative ones by 0.5: 0.5 becomes 0.55, -0.5 becomes -0.25.
            auto* samples = block.getChannelPointer (channel);

            for (size_t i = 0; i < block.getNumSamples(); ++i)
                samples[i] = samples[i] * 0.8f + 0.3f * std::abs (samples[i]);
        }
    }

    void expectSameLatencyAndFactor (const StereoOversampler& ours, const juce::dsp::Oversampling<float>& juces)
    {
        EXPECT_TRUE (sameBits (ours.getLatencyInSamples(), juces.getLatencyInSamples()))
            << ours.getLatencyInSamples() << " against " << juces.getLatencyInSamples();
        EXPECT_EQ (ours.getOversamplingFactor(), juces.getOversamplingFactor());
    }

    // Single samples, odd sizes, the maximum, sizes around the FIR's internal chunk.
    const std::vector<int> blockSizes { 1, 1, 3, maxBlock, 17, 256, 255, 257, 1000, 5, 64, maxBlock, 2, 999, 1, 511 };

    // Feeds both over-samplers the same blocks of `signal` and shapes their over-sampled blocks
    // alike; `beforeBlock (b)` may reset or reconfigure both.
    template <typename BeforeBlock>
    void expectSameBlocks (StereoOversampler& ours, juce::dsp::Oversampling<float>& juces, Signal signal, BeforeBlock&& beforeBlock)
    {
        // The fixed seed gives the same random samples on each run, so a failure can be repeated.
        juce::Random random (42);
        int position = 0;

        for (size_t b = 0; b < blockSizes.size(); ++b)
        {
            // Runs ahead of the block's input. A reset there touches neither `position` nor
            // `random`, so the signal goes on without a restart.
            beforeBlock ((int) b);

            const auto numSamples = blockSizes[b];
            juce::AudioBuffer<float> input (2, numSamples);

            // Samples outside, channels inside: the random values are drawn left, right, left,
            // right, whatever the block sizes are.
            for (int i = 0; i < numSamples; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    input.setSample (channel, i, sampleOf (signal, channel, position + i, random));

            position += numSamples;

            auto ourOutput = input, juceOutput = input;
            juce::dsp::AudioBlock<float> ourBlock (ourOutput), juceBlock (juceOutput);

            auto ourUp = ours.processSamplesUp (juce::dsp::AudioBlock<const float> (input));
            auto juceUp = juces.processSamplesUp (juce::dsp::AudioBlock<const float> (input));
            // Must come before shape, which overwrites these blocks. A failed ASSERT leaves only
            // this function, so callers check HasFatalFailure themselves.
            ASSERT_TRUE (TestSupport::bitIdentical (copyOf (ourUp), copyOf (juceUp))) << "up-sampled block " << b;

            shape (ourUp);
            shape (juceUp);
            ours.processSamplesDown (ourBlock);
            juces.processSamplesDown (juceBlock);
            ASSERT_TRUE (TestSupport::bitIdentical (ourOutput, juceOutput)) << "output block " << b;
        }
    }

    class StereoOversamplerTest : public ::testing::TestWithParam<int> {};
}

TEST_P (StereoOversamplerTest, MatchesJuceBitForBitAcrossSignalsBlockSizesResetAndReconfiguration)
{
    const auto code = GetParam();
    const auto& codes = OversamplingCode::all;
    const auto index = (size_t) (std::find (codes.begin(), codes.end(), code) - codes.begin());
    // Three places further in the list, wrapping at its end: in a list of eight, index 6 would
    // lead to index 1.
    const auto otherCode = codes[(index + 3) % codes.size()];
    // Indices into blockSizes. The reset comes after 1557 samples, soon after the clicks at 1500
    // and 1540; the reconfiguration comes just before a block of the full maxBlock.
    constexpr int resetBefore = 7, reconfigureBefore = 11;

    for (auto signal : { Signal::sine, Signal::noise, Signal::clicks, Signal::silence, Signal::loud })
    {
        for (auto flushDenormals : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "code " << code << ", signal " << (int) signal << ", flush denormals " << flushDenormals);

            // Held by pointer so that the setting lasts to the end of the iteration; a local
            // object inside the if would restore the old mode at its closing brace.
            std::unique_ptr<juce::ScopedNoDenormals> noDenormals;

            if (flushDenormals)
                noDenormals = std::make_unique<juce::ScopedNoDenormals>();

            StereoOversampler ours;
            juce::dsp::Oversampling<float> juces (2);
            configure (ours, code);
            configure (juces, code);
            expectSameLatencyAndFactor (ours, juces);

            expectSameBlocks (ours, juces, signal, [&] (int block)
            {
                if (block == resetBefore)
                {
                    ours.reset();
                    juces.reset();
                }

                if (block == reconfigureBefore)
                {
                    configure (ours, otherCode);
                    configure (juces, otherCode);
                    expectSameLatencyAndFactor (ours, juces);
                }
            });

            if (HasFatalFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryOversamplingCode, StereoOversamplerTest, ::testing::ValuesIn (OversamplingCode::all),
                          [] (const testing::TestParamInfo<int>& codeInfo) { return "code" + std::to_string (codeInfo.param); });

// Designs the framework does not use (cascades of one section up to longer than the unrolled ones,
// other FIR lengths, up and down designed apart, fractional latency left as it is) run JUCE's
// numbers as well.
TEST (StereoOversamplerDesigns, OtherFilterDesignsMatchJuceBitForBit)
{
    using Filter = StereoOversampler::FilterType;

    // One over-sampling stage: transition width and stop-band level in decibels, separately for
    // the up and down filters.
    struct Design
    {
        Filter type;
        float twUp, dbUp, twDown, dbDown;
    };

    // Each inner list is one over-sampler, its stages in order. Each stage doubles the rate, so
    // the first case runs at 2 times and the others at 4 times.
    const std::vector<std::vector<Design>> cases {
        { { Filter::filterHalfBandPolyphaseIIR, 0.01f, -120.0f, 0.01f, -120.0f } },
        { { Filter::filterHalfBandPolyphaseIIR, 0.02f, -110.0f, 0.45f, -20.0f }, { Filter::filterHalfBandPolyphaseIIR, 0.45f, -20.0f, 0.2f, -40.0f } },
        { { Filter::filterHalfBandFIREquiripple, 0.1f, -60.0f, 0.2f, -40.0f }, { Filter::filterHalfBandFIREquiripple, 0.2f, -50.0f, 0.2f, -50.0f } },
        { { Filter::filterHalfBandPolyphaseIIR, 0.05f, -90.0f, 0.125f, -75.0f }, { Filter::filterHalfBandFIREquiripple, 0.05f, -90.0f, 0.05f, -90.0f } },
    };

    for (size_t c = 0; c < cases.size(); ++c)
    {
        for (auto integerLatency : { true, false })
        {
            for (auto signal : { Signal::noise, Signal::clicks })
            {
                SCOPED_TRACE (testing::Message() << "case " << c << ", integer latency " << integerLatency << ", signal " << (int) signal);

                StereoOversampler ours;
                juce::dsp::Oversampling<float> juces (2);

                const auto setUp = [&] (auto& oversampler)
                {
                    // Old stages go first, so only the listed designs remain. initProcessing comes
                    // last, because JUCE sizes the buffers of the stages present at that moment.
                    oversampler.clearOversamplingStages();
                    oversampler.setUsingIntegerLatency (integerLatency);

                    for (const auto& design : cases[c])
                        oversampler.addOversamplingStage (design.type, design.twUp, design.dbUp, design.twDown, design.dbDown);

                    oversampler.initProcessing ((size_t) maxBlock);
                };

                setUp (ours);
                setUp (juces);
                expectSameLatencyAndFactor (ours, juces);
                // Nothing happens between blocks here, so the filter state runs unbroken through
                // the whole signal.
                expectSameBlocks (ours, juces, signal, [] (int) {});

                if (HasFatalFailure())
                    return;
            }
        }
    }
}
