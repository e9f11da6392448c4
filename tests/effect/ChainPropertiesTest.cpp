#include <gtest/gtest.h>

#include "effect/PluginProcessor.h"
#include "support/ParameterSetting.h"
#include "support/PassThroughProcessor.h"
#include "support/SanitizedBuild.h"

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
    // Seconds of host audio per session. The chain costs about a microsecond per chain sample, and
    // 96 kHz at 8x is 768000 of them per second; sanitised builds run a quarter of the length.
#ifdef TV_SANITIZED_BUILD
    constexpr double lengthScale = 0.25;
#else
    constexpr double lengthScale = 1.0;
#endif

    constexpr double boundedSeconds = 2.0 * lengthScale;
    constexpr double finiteSeconds = 1.0 * lengthScale;
    constexpr double deterministicSeconds = 1.0 * lengthScale;
    constexpr double silentSeconds = 0.75 * lengthScale;

    constexpr int maxHostBlock = 512;

    struct ChainCase
    {
        double hostRate;
        int code;
    };

    std::vector<ChainCase> allCases()
    {
        std::vector<ChainCase> cases;

        for (auto rate : { 44100.0, 48000.0, 96000.0 })
            for (auto code : OversamplingCode::all)
                cases.push_back ({ rate, code });

        // Without over-sampling only: the chain then runs at 22.05 kHz, its lowest rate.
        cases.push_back ({ 22050.0, 0 });
        return cases;
    }

    void PrintTo (const ChainCase& c, std::ostream* os)
    {
        *os << c.hostRate << " Hz, over-sampling code " << c.code;
    }

    std::string nameOf (const testing::TestParamInfo<ChainCase>& info)
    {
        return "At" + std::to_string ((int) info.param.hostRate) + "Hz_Code" + std::to_string (info.param.code);
    }

    // Counts chain-rate samples that leave -1..1, before the down-sampler can ring past the final tanh.
    struct CheckedProcessor : public TysAudioProcessor
    {
        void processAudioBlock (juce::dsp::AudioBlock<float>& block) override
        {
            TysAudioProcessor::processAudioBlock (block);

            for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
                for (size_t i = 0; i < block.getNumSamples(); ++i)
                    if (const auto v = block.getSample ((int) channel, (int) i); ! (v >= -1.0f && v <= 1.0f))
                        ++chainSamplesOutOfRange;
        }

        juce::int64 chainSamplesOutOfRange = 0;
    };

    void prepare (TessaEffectProcessor& processor, const ChainCase& c)
    {
        processor.prepareToPlay (c.hostRate, maxHostBlock);
        processor.setOversamplingCode (c.code);
    }

    // A product whose chain puts out a single unit impulse at a chosen chain-rate sample.
    struct ImpulseProduct : public PassThroughProcessor
    {
        void processAudioBlock (juce::dsp::AudioBlock<float>& block) override
        {
            block.clear();

            if (juce::isPositiveAndBelow (impulseAt, (int) block.getNumSamples()))
                block.setSample (0, impulseAt, 1.0f);

            impulseAt -= (int) block.getNumSamples();
        }

        int impulseAt = -1;
    };

    // The most that the host path after the chain (the down-sampler, at full wet and unity gain)
    // can make of chain samples within -1..1: the summed magnitude of its response to an impulse,
    // over every chain-rate position of the impulse within one host sample. 1 without over-sampling.
    float downsamplerGain (const ChainCase& c)
    {
        constexpr int block = 64;
        ImpulseProduct product;
        prepare (product, c);
        product.valueTreeState.getParameter ("mix")->setValueNotifyingHost (1.0f);
        auto sum = 0.0;

        for (int offset = 0; offset < product.oversamplingFactor; ++offset)
        {
            product.prepareToPlay (c.hostRate, block);
            product.impulseAt = block * product.oversamplingFactor + offset;
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;

            for (int b = 0; b < 400; ++b)
            {
                buffer.clear();
                product.processBlock (buffer, midi);

                for (int i = 0; i < block; ++i)
                    sum += std::abs ((double) buffer.getSample (0, i));
            }
        }

        return (float) sum;
    }

    // A parameter moved at random within a normalised range, or set once to a plain value and held.
    struct AutomatedParameter
    {
        const char* id;
        float low = 0.0f, high = 1.0f;
        std::optional<float> heldValue {};
    };

    AutomatedParameter heldAt (const char* id, float plainValue)
    {
        return { id, 0.0f, 0.0f, plainValue };
    }

    using Automation = std::vector<AutomatedParameter>;

    const Automation everyParameter {
        { "mainOn" }, { "mix" }, { "mainIn" }, { "mainOut" }, { "modOn" }, { "modRate" }, { "mode" },
        { "RM" },     { "drive" }, { "freq" }, { "mod" },     { "tone" },  { "fbk" }
    };

    // Full wet, 0 dB out and the effect on: the host output is the chain's output alone.
    const Automation wetAtUnityGain {
        heldAt ("mainOn", 1.0f), heldAt ("mix", 100.0f), { "mainIn" }, heldAt ("mainOut", 0.0f), { "modOn" },
        { "modRate" }, { "mode" }, { "RM" }, { "drive" }, { "freq" }, { "mod" }, { "tone" }, { "fbk" }
    };

    // "fbk" at or below 0 % (the lower half of its range) and "mod" at 0: neither noise nor the
    // phaser's random holds can reach the output.
    const Automation nothingRandomActs {
        { "mainOn" }, { "mix" }, { "mainIn" }, { "mainOut" }, { "modOn" }, { "modRate" }, { "mode" },
        { "RM" },     { "drive" }, { "freq" }, heldAt ("mod", 0.0f), { "tone" }, { "fbk", 0.0f, 0.5f }
    };

    // Drives a processor as a host would: blocks of changing size, parameters moved between blocks,
    // an input that switches between silence, noise, tones, full-scale squares, dc and clicks. The
    // same seed gives the same session.
    class Session
    {
    public:
        Session (TessaEffectProcessor& p, const Automation& a, int seed, bool silent = false)
            : processor (p), automation (a), random (seed), silentInput (silent)
        {
            for (const auto& parameter : automation)
            {
                if (parameter.heldValue.has_value())
                    set (parameter, processor.valueTreeState.getParameter (parameter.id)->convertTo0to1 (*parameter.heldValue));
                else
                    set (parameter, parameter.low + random.nextFloat() * (parameter.high - parameter.low));
            }
        }

        // Calls check (buffer) after each block with the processed block.
        template <typename Check>
        void run (double seconds, double hostRate, Check&& check)
        {
            const auto total = (int) (seconds * hostRate);
            juce::AudioBuffer<float> buffer (2, maxHostBlock);
            juce::MidiBuffer midi;

            for (int done = 0; done < total;)
            {
                moveParameters();

                const auto pick = random.nextInt (10);
                const auto numSamples = juce::jmin (total - done, pick == 0 ? 0 : pick == 1 ? maxHostBlock : 1 + random.nextInt (maxHostBlock));
                buffer.setSize (2, numSamples, false, false, true);
                fillInput (buffer, hostRate);

                processor.processBlock (buffer, midi);
                check (buffer);
                done += numSamples;
            }
        }

    private:
        void set (const AutomatedParameter& parameter, float normalised)
        {
            TestSupport::setNormalisedParameter (processor, parameter.id, normalised);
        }

        void moveParameters()
        {
            if (random.nextInt (3) != 0)
                return;

            for (int moves = 1 + random.nextInt (3); --moves >= 0;)
            {
                const auto& parameter = automation[(size_t) random.nextInt ((int) automation.size())];

                if (parameter.heldValue.has_value())
                    continue;

                // The ends of a range are where the laws bend, so they come up often.
                const auto pick = random.nextInt (8);
                const auto unit = pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat();
                set (parameter, parameter.low + unit * (parameter.high - parameter.low));
            }
        }

        void fillInput (juce::AudioBuffer<float>& buffer, double hostRate)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                if (--samplesLeftInSegment <= 0)
                    startSegment (hostRate);

                phase += increment;
                phase -= std::floor (phase);

                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, silentInput ? 0.0f : nextInputSample (channel));
            }
        }

        void startSegment (double hostRate)
        {
            samplesLeftInSegment = 1 + random.nextInt (juce::jmax (1, (int) (0.2 * hostRate)));
            kind = random.nextInt (6);
            amplitude = random.nextInt (4) == 0 ? 1.0f : random.nextFloat();
            increment = std::pow (10.0f, 1.3f + 3.0f * random.nextFloat()) / (float) hostRate;
        }

        float nextInputSample (int channel)
        {
            switch (kind)
            {
                case 0:  return 0.0f;
                case 1:  return amplitude * (2.0f * random.nextFloat() - 1.0f);
                case 2:  return amplitude * std::sin (juce::MathConstants<float>::twoPi * (phase + 0.25f * (float) channel));
                case 3:  return phase < 0.5f ? amplitude : -amplitude;
                case 4:  return channel == 0 ? amplitude : -amplitude;
                default: return random.nextInt (500) == 0 ? amplitude : 0.0f;
            }
        }

        TessaEffectProcessor& processor;
        const Automation& automation;
        juce::Random random;
        bool silentInput;
        int samplesLeftInSegment = 0;
        int kind = 0;
        float amplitude = 0.0f, phase = 0.0f, increment = 0.0f;
    };

    int seedFor (const ChainCase& c, int test)
    {
        return (int) c.hostRate + 10 * c.code + 1000003 * test;
    }
}

class ChainPropertiesTest : public testing::TestWithParam<ChainCase>
{
};

TEST_P (ChainPropertiesTest, RandomAutomationOfEveryParameterKeepsTheOutputFinite)
{
    const auto c = GetParam();
    TysAudioProcessor processor;
    prepare (processor, c);
    Session session (processor, everyParameter, seedFor (c, 1));

    juce::int64 nonFinite = 0;

    session.run (finiteSeconds, c.hostRate, [&] (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                nonFinite += std::isfinite (buffer.getSample (channel, i)) ? 0 : 1;
    });

    EXPECT_EQ (nonFinite, 0);
}

TEST_P (ChainPropertiesTest, FullyWetAtUnityGainTheFinalTanhBoundsTheOutput)
{
    const auto c = GetParam();
    CheckedProcessor processor;
    prepare (processor, c);
    Session session (processor, wetAtUnityGain, seedFor (c, 2));
    ASSERT_EQ (processor.valueTreeState.getRawParameterValue ("mainOut")->load(), 0.0f);
    ASSERT_EQ (processor.valueTreeState.getRawParameterValue ("mix")->load(), 100.0f);

    // The final tanh holds the chain's own samples within -1..1. Down-sampling a band-limited copy
    // of such a signal can overshoot (a full-scale square near the host's Nyquist frequency keeps
    // only its fundamental, 4 / pi high), so the host output is held to what the down-sampler can
    // make of it: exactly -1..1 without over-sampling.
    const auto gain = downsamplerGain (c);

    if (c.code == 0)
    {
        EXPECT_EQ (gain, 1.0f);
    }

    const auto hostLimit = c.code == 0 ? 1.0f : gain * (1.0f + 1.0e-5f);
    juce::int64 outOfRange = 0;
    auto peak = 0.0f;

    session.run (boundedSeconds, c.hostRate, [&] (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto v = buffer.getSample (channel, i);
                outOfRange += v >= -hostLimit && v <= hostLimit ? 0 : 1;
                peak = std::isfinite (v) ? juce::jmax (peak, std::abs (v)) : v;
            }
        }
    });

    EXPECT_EQ (processor.chainSamplesOutOfRange, 0);
    EXPECT_EQ (outOfRange, 0) << "host-rate peak " << peak << ", limit " << hostLimit;
    RecordProperty ("hostPeak", std::to_string (peak) + " of " + std::to_string (hostLimit));
}

TEST_P (ChainPropertiesTest, WithoutFeedbackOrMovementTwoInstancesGiveTheSameSamples)
{
    const auto c = GetParam();
    TysAudioProcessor first, second;
    prepare (first, c);
    prepare (second, c);

    // The same session twice: the same automation and input, block by block.
    Session firstSession (first, nothingRandomActs, seedFor (c, 3));
    Session secondSession (second, nothingRandomActs, seedFor (c, 3));

    std::vector<float> firstOutput;
    juce::int64 differences = 0, compared = 0;
    size_t position = 0;

    firstSession.run (deterministicSeconds, c.hostRate, [&] (const juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                firstOutput.push_back (buffer.getSample (channel, i));
    });

    secondSession.run (deterministicSeconds, c.hostRate, [&] (const juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int channel = 0; channel < 2; ++channel, ++position, ++compared)
                differences += position < firstOutput.size() && buffer.getSample (channel, i) == firstOutput[position] ? 0 : 1;
        }
    });

    EXPECT_EQ (compared, (juce::int64) firstOutput.size());
    EXPECT_EQ (differences, 0);

    // The instances' random sources are seeded apart, so the equality above holds only because
    // nothing random reached the output.
    EXPECT_NE (first.distortion.phaser.random.getSeed(), second.distortion.phaser.random.getSeed());
}

TEST_P (ChainPropertiesTest, AfterAResetSilenceInGivesExactSilenceOutUnderRandomAutomation)
{
    const auto c = GetParam();
    TysAudioProcessor processor;
    prepare (processor, c);

    // Sound first, so that every filter, memory and the over-sampler hold something to clear.
    Session (processor, everyParameter, seedFor (c, 4)).run (0.25, c.hostRate, [] (const juce::AudioBuffer<float>&) {});
    processor.prepareToPlay (c.hostRate, maxHostBlock);
    ASSERT_EQ (processor.oversamplingFactor, OversamplingCode::factorOf (c.code));

    juce::int64 nonZero = 0;

    Session (processor, everyParameter, seedFor (c, 5), true).run (silentSeconds, c.hostRate, [&] (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                nonZero += buffer.getSample (channel, i) == 0.0f ? 0 : 1;
    });

    EXPECT_EQ (nonZero, 0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndOversampling, ChainPropertiesTest, testing::ValuesIn (allCases()), nameOf);
