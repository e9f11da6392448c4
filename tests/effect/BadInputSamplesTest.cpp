#include <gtest/gtest.h>

#include "effect/PluginProcessor.h"
#include "support/BlockRendering.h"
#include "support/BufferComparison.h"
#include "support/ParameterSetting.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int hostBlock = 480;

    // The bad samples land inside a block.
    constexpr int badStart = 4 * hostBlock + 123;
    constexpr int samplesAfter = 4800;

    // After the bad samples and the latency, this long for the over-sampler's tails to decay.
    constexpr int settleSamples = 240; // 5 ms

    constexpr float nanSample = std::numeric_limits<float>::quiet_NaN();
    constexpr float infSample = std::numeric_limits<float>::infinity();

    using TestSupport::setParameter;

    struct BadSamples
    {
        const char* name;
        float value;
        int length;
        bool leftOnly;
    };

    const BadSamples badCases[] {
        { "NaN", nanSample, 1, false },
        { "+inf", infSample, 1, false },
        { "-inf", -infSample, 1, false },
        { "1e37", 1.0e37f, 1, false },
        { "-1e38", -1.0e38f, 1, false },
        { "a burst of 100 NaN", nanSample, 100, false },
        { "NaN in the left channel only", nanSample, 1, true },
    };

    struct Setting
    {
        const char* name;
        bool effectOn;
        float mix;
    };

    const Setting settings[] {
        { "effect on", true, 50.0f },
        { "effect off", false, 50.0f },
        { "mix 0", true, 0.0f },
    };

    // A tone whose level comes and goes, plus noise, the same at the same absolute sample for every
    // instance: enough to move every follower of the chain.
    float signalAt (int channel, int i)
    {
        const auto t = (float) i / (float) hostRate;
        const auto level = 0.5f + 0.45f * std::sin (juce::MathConstants<float>::twoPi * 3.0f * t);
        const auto tone = std::sin (juce::MathConstants<float>::twoPi * (220.0f * t + 0.25f * (float) channel));
        const auto noise = (float) ((juce::uint32) (i * 2654435761u + (juce::uint32) channel * 40503u) >> 8) / 16777216.0f - 0.5f;
        return level * tone * 0.7f + 0.1f * noise;
    }

    juce::AudioBuffer<float> signalFrom (int first, int numSamples)
    {
        juce::AudioBuffer<float> signal (2, numSamples);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                signal.setSample (channel, i, signalAt (channel, first + i));

        return signal;
    }

    void fill (juce::AudioBuffer<float>& buffer, const BadSamples& bad, float value)
    {
        for (int channel = 0; channel < (bad.leftOnly ? 1 : 2); ++channel)
            for (int i = badStart; i < badStart + bad.length; ++i)
                buffer.setSample (channel, i, value);
    }

    // No feedback noise and no phaser, so nothing random acts and two instances fed the same input
    // give the same output. With the ring modulator off, no free-running oscillator remembers how
    // long an instance has run either.
    std::unique_ptr<TysAudioProcessor> makeProcessor (int code, int mode, const Setting& setting, bool ringMod)
    {
        auto processor = std::make_unique<TysAudioProcessor>();
        setParameter (*processor, "mainOn", setting.effectOn ? 1.0f : 0.0f);
        setParameter (*processor, "mix", setting.mix);
        setParameter (*processor, "mode", (float) mode);
        setParameter (*processor, "RM", ringMod ? 1.0f : 0.0f);
        setParameter (*processor, "fbk", 0.0f);
        setParameter (*processor, "mod", 0.0f);
        processor->setOversamplingCode (code);
        processor->prepareToPlay (hostRate, hostBlock);
        return processor;
    }

    juce::AudioBuffer<float> render (TessaEffectProcessor& processor, const juce::AudioBuffer<float>& input)
    {
        return TestSupport::renderInBlocks (processor, input, hostBlock);
    }

    int countNonFinite (const juce::AudioBuffer<float>& buffer)
    {
        int count = 0;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                count += std::isfinite (buffer.getSample (channel, i)) ? 0 : 1;

        return count;
    }

    using TestSupport::bitIdentical;

    // The largest difference in a channel between a's samples from aStart on and b's from bStart on.
    float largestDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int bStart,
                             int channel, int numSamples)
    {
        auto largest = 0.0f;

        for (int i = 0; i < numSamples; ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, aStart + i) - b.getSample (channel, bStart + i)));

        return largest;
    }

    struct Meters
    {
        float inputPeaks[2], outputPeaks[2], loudnessDelta, inputLevel, outputLevel;
    };

    Meters metersOf (const TessaEffectProcessor& processor)
    {
        return { { processor.inputPeak[0].load(), processor.inputPeak[1].load() },
                 { processor.outputPeak[0].load(), processor.outputPeak[1].load() },
                 processor.loudnessDelta.load(),
                 processor.inputLoudness.smoothedLevel,
                 processor.outputLoudness.smoothedLevel };
    }

    bool bitIdentical (const Meters& a, const Meters& b)
    {
        return std::memcmp (&a, &b, sizeof (Meters)) == 0;
    }

    struct OversamplingAndMode
    {
        int code;
        int mode;
    };

    // No over-sampling, 2x and 8x with each kind of first stage.
    std::vector<OversamplingAndMode> everyCase()
    {
        std::vector<OversamplingAndMode> cases;

        for (const auto code : { 0, 1, 3, 5, 7 })
            for (const auto mode : { DriveMode::blaster, DriveMode::crusher, DriveMode::nuke })
                cases.push_back ({ code, mode });

        return cases;
    }

    std::string nameOf (const testing::TestParamInfo<OversamplingAndMode>& info)
    {
        return "Code" + std::to_string (info.param.code) + "_" + Parameters::driveModeNames[info.param.mode].toStdString();
    }
}

class BadInputSamples : public testing::TestWithParam<OversamplingAndMode>
{
};

// A sample that is no signal reaches the processing as silence: while the instance plays, its
// output, peaks and loudness are exactly those of the same input with 0 in place of the bad
// samples, so nothing is left in any state once the bad samples have passed.
TEST_P (BadInputSamples, WhilePlayingCountAsSilenceAndLeaveNothingBehind)
{
    const auto [code, mode] = GetParam();
    const auto length = badStart + 100 + samplesAfter;

    for (const auto& setting : settings)
    {
        std::map<std::pair<int, bool>, std::pair<juce::AudioBuffer<float>, Meters>> silenced;

        for (const auto& bad : badCases)
        {
            SCOPED_TRACE (std::string (setting.name) + ", " + bad.name);

            auto input = signalFrom (0, length);
            fill (input, bad, bad.value);
            auto processor = makeProcessor (code, mode, setting, true);
            const auto output = render (*processor, input);

            const auto key = std::make_pair (bad.length, bad.leftOnly);

            if (silenced.count (key) == 0)
            {
                auto withSilence = signalFrom (0, length);
                fill (withSilence, bad, 0.0f);
                auto twin = makeProcessor (code, mode, setting, true);
                auto twinOutput = render (*twin, withSilence);
                silenced.emplace (key, std::make_pair (std::move (twinOutput), metersOf (*twin)));
            }

            EXPECT_EQ (countNonFinite (output), 0);
            EXPECT_TRUE (bitIdentical (output, silenced.at (key).first));
            EXPECT_TRUE (bitIdentical (metersOf (*processor), silenced.at (key).second));
        }
    }
}

// Garbage in the first blocks, as an uninitialised host buffer gives: once it has passed, the output
// is that of a fresh instance fed what follows, within the latency and a few milliseconds.
TEST_P (BadInputSamples, BeforeTheMusicStartsLeaveTheInstanceAsAFreshOne)
{
    const auto [code, mode] = GetParam();

    for (const auto& setting : settings)
    {
        std::map<int, juce::AudioBuffer<float>> freshOutputs;

        for (const auto& bad : badCases)
        {
            SCOPED_TRACE (std::string (setting.name) + ", " + bad.name);
            const auto badEnd = badStart + bad.length;

            juce::AudioBuffer<float> input (2, badEnd + samplesAfter);
            input.clear();
            fill (input, bad, bad.value);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < samplesAfter; ++i)
                    input.setSample (channel, badEnd + i, signalAt (channel, i));

            auto processor = makeProcessor (code, mode, setting, false);
            const auto output = render (*processor, input);
            EXPECT_EQ (countNonFinite (output), 0);

            if (freshOutputs.count (bad.length) == 0)
            {
                auto fresh = makeProcessor (code, mode, setting, false);
                freshOutputs[bad.length] = render (*fresh, signalFrom (0, samplesAfter));
            }

            const auto from = processor->getLatencySamples() + settleSamples;

            for (int channel = 0; channel < 2; ++channel)
                EXPECT_LT (largestDifference (output, badEnd + from, freshOutputs[bad.length], from, channel, samplesAfter - from), 1.0e-6f)
                    << "channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AtEveryOversamplingKindAndMode, BadInputSamples, testing::ValuesIn (everyCase()), nameOf);

// The loudness reading needs two seconds of signal before it first shows.
TEST (BadInputSamplesLoudness, TheLoudnessReadingGoesOnAsIfTheBadSamplesWereSilence)
{
    const auto length = (int) (2.5 * hostRate);
    const BadSamples bursts[] { { "1e37", 1.0e37f, 1, false }, { "a burst of 100 NaN", nanSample, 100, false } };

    for (const auto& bad : bursts)
    {
        SCOPED_TRACE (bad.name);
        auto input = signalFrom (0, length);
        fill (input, bad, bad.value);
        auto processor = makeProcessor (1, DriveMode::nuke, settings[0], true);
        render (*processor, input);

        auto withSilence = signalFrom (0, length);
        fill (withSilence, bad, 0.0f);
        auto twin = makeProcessor (1, DriveMode::nuke, settings[0], true);
        render (*twin, withSilence);

        EXPECT_GT (processor->inputLoudness.smoothedLevel, 0.0f);
        EXPECT_TRUE (std::isfinite (processor->loudnessDelta.load()));
        EXPECT_TRUE (bitIdentical (metersOf (*processor), metersOf (*twin)));
    }
}

// The chain's output filters read a non-finite sample as 0, so a chain state gone non-finite would
// silence the chain for good without the base ever seeing it; the chain starts over instead.
TEST (BadInputSamplesLastLine, AChainStateGoneNonFiniteStartsOverAtTheEndOfTheBlock)
{
    const Setting fullyWet { "fully wet", true, 100.0f };

    for (const auto value : { nanSample, infSample })
    {
        SCOPED_TRACE (value);
        auto processor = makeProcessor (0, DriveMode::blaster, fullyWet, true);
        auto fresh = makeProcessor (0, DriveMode::blaster, fullyWet, true);

        // Straight into the chain, past the host path's reading of the input.
        processor->modBuffer.clear();
        juce::AudioBuffer<float> chainBuffer (2, 64);
        chainBuffer.clear();
        chainBuffer.setSample (0, 10, value);
        juce::dsp::AudioBlock<float> chainBlock (chainBuffer);
        processor->processAudioBlock (chainBlock);

        const auto input = signalFrom (0, samplesAfter);
        const auto output = render (*processor, input);

        EXPECT_EQ (countNonFinite (output), 0);
        EXPECT_GT (output.getMagnitude (0, samplesAfter / 2, samplesAfter / 2), 0.1f);
        EXPECT_TRUE (bitIdentical (output, render (*fresh, input)));
    }
}
