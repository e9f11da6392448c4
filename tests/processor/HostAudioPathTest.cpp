/*
 * Drives noise, sine and constant signals through small test processors in host-size blocks, then
 * checks samples, peaks, loudness and change flags around the effect chain. The chain itself only
 * passes audio through, or adds a channel gain, a callback or one non-finite sample, so a wrong
 * result points at the gains, mix, delay or metering around it. Where exact values are hard to
 * state, a second instance with the same history supplies them. Order matters in the set-up: a
 * layout is chosen before prepareToPlay, and a block is rendered before a change that should ramp,
 * because settings made before the first block apply at once.
 */
#include <gtest/gtest.h>

#include "support/BlockRendering.h"
#include "support/ParameterSetting.h"
#include "support/PassThroughProcessor.h"

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 480;
    // A tenth of a second at hostRate, and exactly ten blocks of 480, so a ramp started at a block
    // boundary also ends on one.
    constexpr int rampSamples = 4800;

    using Signal = std::vector<float>;
    using Channels = std::vector<Signal>;

    using TestSupport::setParameter;

    // Callers mostly pass in what setParameter returns rather than the figure they asked for. For
    // example, -12 dB gives 10^-0.6, about 0.251.
    float gainOf (float decibels)
    {
        return std::pow (10.0f, decibels * 0.05f);
    }

    // The phase is worked out from the index, so the signal starts at zero and does not depend on
    // earlier calls. 997 shares no factor with 48000, so the samples fall on many different points
    // of the wave instead of repeating a few.
    Signal sine (int length, float amplitude, float frequency = 997.0f)
    {
        Signal signal ((size_t) length);

        for (int i = 0; i < length; ++i)
            signal[(size_t) i] = amplitude * std::sin (juce::MathConstants<float>::twoPi * frequency * (float) i / (float) hostRate);

        return signal;
    }

    // Needs at least blockSize samples, since it reads backwards from the end. The larger of
    // -minimum and maximum is the absolute peak: a block spanning -0.3 to 0.2 gives 0.3.
    float lastBlockPeak (const Signal& signal)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (signal.data() + signal.size() - blockSize, blockSize);
        return juce::jmax (-range.getStart(), range.getEnd());
    }

    // The same seed gives the same samples, which lets two instances be fed alike; different seeds
    // keep channels and phases of a test distinguishable. Values lie from -0.5 up to just under
    // 0.5.
    Signal noise (int length, int seed)
    {
        juce::Random random (seed);
        Signal signal ((size_t) length);

        for (auto& sample : signal)
            sample = random.nextFloat() - 0.5f;

        return signal;
    }

    // Runs the channels given through the processor in host-size blocks; `bypassed (block)` picks
    // processBlockBypassed for a block.
    Channels render (TessaEffectProcessor& processor, const Channels& input,
                     const std::function<bool (int)>& bypassed = nullptr)
    {
        // The first channel sets the length for all, so the input must hold at least one channel
        // and the others must not be shorter: the copy below reads this many samples from each.
        const auto length = (int) input.front().size();
        juce::AudioBuffer<float> buffer ((int) input.size(), length);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, input[(size_t) channel].data(), length);

        const auto rendered = TestSupport::renderInBlocks (processor, buffer, blockSize, bypassed);
        Channels output;

        for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
            output.emplace_back (rendered.getReadPointer (channel), rendered.getReadPointer (channel) + length);

        return output;
    }

    // Puts the same signal on both channels, so any difference between the two outputs comes from
    // the processor.
    Channels render (TessaEffectProcessor& processor, const Signal& input)
    {
        return render (processor, Channels { input, input });
    }

    // Has two channels but no samples, to exercise the work a block does apart from its audio.
    void processEmptyBlock (TessaEffectProcessor& processor)
    {
        juce::AudioBuffer<float> buffer (2, 0);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // A product whose chain marks each channel with its own gain and lets a test act from inside
    // the parameter re-read.
    struct ScriptedProcessor : public PassThroughProcessor
    {
        void updateProcessors() override
        {
            PassThroughProcessor::updateProcessors();

            // Runs after the base class has done its own update, so a parameter changed here comes
            // too late for that pass and has to be picked up by a later block.
            if (onUpdate != nullptr)
                onUpdate();
        }

        void processAudioBlock (juce::dsp::AudioBlock<float>& block) override
        {
            PassThroughProcessor::processAudioBlock (block);

            // There are two gains, so the block may have at most two channels. Unequal gains make
            // it visible which chain channel an output came from.
            for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
                block.getSingleChannelBlock (channel).multiplyBy (chainGains[channel]);
        }

        std::array<float, 2> chainGains { 1.0f, 1.0f };
        std::function<void()> onUpdate;
    };

    // The mix is fully wet unless a test asks otherwise, so the chain's output is heard without
    // the dry signal. Gains set after this call but before the first block count as initial
    // settings.
    void prepare (TessaEffectProcessor& processor, int code, float mix = 100.0f)
    {
        processor.prepareToPlay (hostRate, blockSize);
        processor.setOversamplingCode (code);
        setParameter (processor, "mix", mix);
    }

    // Returns whether the processor accepted the layout; callers assert on it, as the rest of the
    // test would otherwise run on the previous buses.
    bool setLayout (TessaEffectProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return processor.setBusesLayout (layout);
    }
}

// The reference keeps its default layout and gets the signal on both channels; the other instance
// has a mono input and must produce the same two outputs from the first channel alone.
TEST (HostAudioPathTest, MonoInputCarriesTheProcessedSignalOnBothOutputs)
{
    ScriptedProcessor reference, processor;
    ASSERT_TRUE (setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));

    for (auto* p : { &reference, &processor })
    {
        // With equal gains, copying the first output to the second would pass unnoticed. Here the
        // second channel must come out at half the level of the first.
        p->chainGains = { 1.0f, 0.5f };
        prepare (*p, 1);
        setParameter (*p, "mainIn", -6.0f);
    }

    const auto input = noise (6 * blockSize, 1);
    const auto expected = render (reference, input);

    // The host leaves anything in the second channel of a mono-input buffer.
    const auto output = render (processor, Channels { input, Signal (input.size(), 0.75f) });

    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_FLOAT_EQ (output[0][i], expected[0][i]) << "sample " << i;
        ASSERT_FLOAT_EQ (output[1][i], expected[1][i]) << "sample " << i;
    }
}

TEST (HostAudioPathTest, MonoOutputCarriesTheMeanOfTheProcessedChannels)
{
    ScriptedProcessor reference, processor;
    ASSERT_TRUE (setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));

    for (auto* p : { &reference, &processor })
    {
        // A sample of 0.4 at the chain leaves it as 0.4 and 0.1, so the mono output must be 0.25.
        // Keeping one channel would give 0.4 or 0.1, and a plain sum 0.5.
        p->chainGains = { 1.0f, 0.25f };
        prepare (*p, 2);
    }

    const auto input = noise (6 * blockSize, 2);
    const auto expected = render (reference, input);
    const auto output = render (processor, Channels { input });

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (output[0][i], 0.5f * (expected[0][i] + expected[1][i]), 1.0e-6f) << "sample " << i;
}

TEST (HostAudioPathTest, BypassCarriesTheDelayedInputForEveryLayout)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case
    {
        juce::AudioChannelSet in, out;
    };

    for (const auto& c : { Case { mono, mono }, Case { mono, stereo }, Case { stereo, stereo } })
    {
        SCOPED_TRACE (testing::Message() << c.in.size() << " in, " << c.out.size() << " out");

        PassThroughProcessor processor;
        ASSERT_TRUE (setLayout (processor, c.in, c.out));
        prepare (processor, 6);
        // Read after prepare has set the oversampling code, since the expected delay is the one
        // that belongs to that code.
        const auto latency = (size_t) processor.getLatencySamples();

        const Channels input { noise (4 * blockSize, 3), noise (4 * blockSize, 4) };
        // The buffer has as many channels as the output. For mono in and stereo out, the second
        // one therefore holds different noise, which must not be heard.
        const auto output = render (processor, Channels (input.begin(), input.begin() + c.out.size()),
                                    [] (int) { return true; });

        // A mono input feeds both outputs; a second input channel only its own.
        for (size_t channel = 0; channel < output.size(); ++channel)
        {
            const auto& source = input[c.in.size() == 2 ? channel : 0];

            // Earlier outputs have no input sample to be compared with. From here on equality is
            // exact, so bypass may delay the signal but not scale or filter it.
            for (size_t i = latency; i < source.size(); ++i)
                ASSERT_EQ (output[channel][i], source[i - latency]) << "channel " << channel << ", sample " << i;
        }
    }
}

// Code 0 is used throughout, and the output is compared with the input at the same index, without
// a delay.
TEST (HostAudioPathTest, InputGainReachesDryAndWetOutputGainOnlyWet)
{
    struct Case
    {
        float mix, inputDecibels, outputDecibels;
    };

    const Case cases[] { { 0.0f, -6.0f, 0.0f }, { 0.0f, 0.0f, -24.0f }, { 0.0f, 6.0f, 12.0f },
                         { 100.0f, -6.0f, -6.0f }, { 50.0f, 6.0f, -12.0f }, { 30.0f, -3.0f, 3.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.mix << ", in " << c.inputDecibels << " dB, out " << c.outputDecibels << " dB");

        PassThroughProcessor processor;
        prepare (processor, 0, c.mix);
        const auto inputGain = gainOf (setParameter (processor, "mainIn", c.inputDecibels));
        const auto outputGain = gainOf (setParameter (processor, "mainOut", c.outputDecibels));

        // Long enough for the gain and mix ramps to end.
        const auto input = sine (30 * blockSize, 0.25f);
        const auto output = render (processor, input);

        const auto wet = c.mix * 0.01f;
        // The input gain multiplies both paths, the output gain only the wet share. Mix 50, +6 dB
        // in and -12 dB out give 1.995 * (0.5 * 0.251 + 0.5), about 1.248.
        const auto gain = inputGain * (wet * outputGain + 1.0f - wet);

        // Skips 9600 samples, twice the length of a gain ramp.
        for (size_t i = 20 * blockSize; i < input.size(); ++i)
            ASSERT_NEAR (output[0][i], gain * input[i], 1.0e-5f) << "sample " << i;

        // The peaks are the last block's, after input gain and after output gain before the mix.
        const auto lastPeak = lastBlockPeak (input);
        EXPECT_NEAR (processor.inputPeak[0].load(), lastPeak * inputGain, 1.0e-5f);
        // The mix does not appear here: even at mix 0, where no wet signal is heard, the meter has
        // to show the wet level.
        EXPECT_NEAR (processor.outputPeak[1].load(), lastPeak * inputGain * outputGain, 1.0e-5f);
    }
}

TEST (HostAudioPathTest, GainChangeRampsLinearlyOverATenthOfASecondFromTheNextBlock)
{
    for (const auto* id : { "mainIn", "mainOut" })
    {
        SCOPED_TRACE (id);

        PassThroughProcessor processor;
        prepare (processor, 0);
        // This block gets the processor running at unity gain. Without it, the change below would
        // count as an initial setting and apply at once instead of ramping.
        render (processor, Signal (blockSize, 1.0f));

        const auto target = gainOf (setParameter (processor, id, -12.0f));
        // For -12 dB this is about -0.749 / 4800, or -0.000156 a sample. The first sample after
        // the change is already one step down, hence i + 1 in the check below.
        const auto step = (target - 1.0f) / (float) rampSamples;
        const auto output = render (processor, Signal (rampSamples + 3 * blockSize, 1.0f))[0];

        // The smoother adds its step once per sample, so float rounding may build up along the ramp.
        for (int i = 0; i < rampSamples; ++i)
            ASSERT_NEAR (output[(size_t) i], 1.0f + step * (float) (i + 1), 1.0e-6f + 6.0e-8f * (float) (i + 1))
                << "sample " << i;

        // The ramp ends on its 4800th sample, not a sample sooner or later.
        EXPECT_NE (output[rampSamples - 2], output[rampSamples - 1]);

        // With an input of 1 the output is the gain itself. It must equal the target exactly, so
        // rounding gathered along the ramp may not remain once it has ended.
        for (auto i = (size_t) rampSamples - 1; i < output.size(); ++i)
            ASSERT_EQ (output[i], target) << "sample " << i;
    }
}

TEST (HostAudioPathTest, MainOffGivesUnityGainsAndNoWetWhileChainAndMetersRun)
{
    ScriptedProcessor processor;
    processor.chainGains = { 0.5f, 0.5f };
    prepare (processor, 1);
    const auto latency = processor.getLatencySamples();
    setParameter (processor, "mainIn", 6.0f);
    setParameter (processor, "mainOut", -12.0f);
    setParameter (processor, "mainOn", 0.0f);

    // Over two seconds, so the loudness meters complete a window.
    const auto numBlocks = 260;
    const auto input = sine (numBlocks * blockSize, 0.5f);
    const auto output = render (processor, input)[0];

    // Leaves out the first 4800 samples, one full ramp. After that neither the +6 dB, the -12 dB
    // nor the chain's gain of 0.5 may show in the output.
    for (size_t i = 10 * blockSize; i < output.size(); ++i)
        ASSERT_NEAR (output[i], input[i - (size_t) latency], 1.0e-6f) << "sample " << i;

    // The chain has to run once for each block although its result is not heard.
    EXPECT_EQ (processor.processCalls, numBlocks);
    const auto lastPeak = lastBlockPeak (input);
    EXPECT_NEAR (processor.inputPeak[0].load(), lastPeak, 1.0e-6f);
    // The chain halves the peak to about 0.25. Had the two main gains stayed active, it would be
    // near 0.125. The tolerance is wider than for the input because the wet signal goes through
    // the over-sampler.
    EXPECT_NEAR (processor.outputPeak[0].load(), 0.5f * lastPeak, 0.01f);
    EXPECT_GT (processor.inputLoudness.smoothedLevel, 0.0f);
    // Halving the level is 20 * log10 (0.5), or -6.02 dB.
    EXPECT_NEAR (processor.loudnessDelta.load(), -6.02f, 0.2f);
}

TEST (HostAudioPathTest, HeldBusyFlagSilencesBothPathsAndChangesNothingElse)
{
    ScriptedProcessor held, twin;
    const auto before = noise (8 * blockSize, 5);
    const auto after = noise (8 * blockSize, 6);

    // Both instances get the same history and then the same unserved work: one framework change,
    // one effect change and a meter reset. Only one of them goes through the held blocks, so the
    // other shows what should follow.
    for (auto* p : { &held, &twin })
    {
        p->chainGains = { 0.5f, 0.75f };
        prepare (*p, 5);
        render (*p, before);
        setParameter (*p, "mainOut", -6.0f);
        setParameter (*p, "drive", 10.0f);
        p->meterResetRequest.store (true);
    }

    const auto peakIn = held.inputPeak[0].load();
    const auto peakOut = held.outputPeak[1].load();
    const auto position = held.modPosition[0].load();
    const auto delta = held.loudnessDelta.load();
    const auto latency = held.getLatencySamples();
    const auto processCalls = held.processCalls;

    // The test takes the flag as another thread would, and keeps it during a normal and a bypassed
    // block.
    held.audioBusyFlag.store (true);
    const auto silent = render (held, Channels { noise (blockSize, 7), noise (blockSize, 8) });
    const auto silentBypassed = render (held, Channels { noise (blockSize, 9), noise (blockSize, 10) },
                                        [] (int) { return true; });

    for (const auto& output : { silent, silentBypassed })
        for (const auto& channel : output)
            for (auto sample : channel)
                ASSERT_EQ (sample, 0.0f);

    // The processor must not release a flag it did not take, nor use up requests it could not
    // serve; otherwise the changes made above would be lost.
    EXPECT_TRUE (held.audioBusyFlag.load());
    EXPECT_TRUE (held.meterResetRequest.load());
    EXPECT_TRUE (held.frameworkParameterListener.changePending.load());
    EXPECT_TRUE (held.effectParameterListener.changePending.load());
    EXPECT_EQ (held.processCalls, processCalls);
    EXPECT_EQ (held.inputPeak[0].load(), peakIn);
    EXPECT_EQ (held.outputPeak[1].load(), peakOut);
    EXPECT_EQ (held.modPosition[0].load(), position);
    EXPECT_EQ (held.loudnessDelta.load(), delta);
    EXPECT_EQ (held.getLatencySamples(), latency);

    // Once the flag is free, both go on as if the held blocks had never come: same delays, same state.
    held.audioBusyFlag.store (false);
    // Bypasses blocks 1, 4 and 7 of the eight, so both paths and the switches between them are
    // compared. Noise from the held blocks left in a delay would show up as a difference.
    const auto bypassPattern = [] (int block) { return block % 3 == 1; };
    const auto heldOutput = render (held, Channels { after, after }, bypassPattern);
    const auto twinOutput = render (twin, Channels { after, after }, bypassPattern);

    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < after.size(); ++i)
            ASSERT_EQ (heldOutput[channel][i], twinOutput[channel][i]) << "channel " << channel << ", sample " << i;

    EXPECT_EQ (held.loudnessDelta.load(), twin.loudnessDelta.load());
    EXPECT_EQ (held.outputPeak[1].load(), twin.outputPeak[1].load());
}

TEST (HostAudioPathTest, EmptyBlockPublishesPositionServesMeterResetAndUpdatesLoudness)
{
    ScriptedProcessor processor;
    processor.chainGains = { 0.5f, 0.5f };
    prepare (processor, 0);
    setParameter (processor, "modOn", 0.0f);
    render (processor, sine (260 * blockSize, 0.5f));

    const auto delta = processor.loudnessDelta.load();
    ASSERT_NEAR (delta, -6.02f, 0.2f);

    // These marker values would survive if an empty block returned early. The positions are set
    // below zero because the check afterwards only asks for a value that is not negative.
    processor.loudnessDelta.store (42.0f);
    processor.modPosition[0].store (-1.0f);
    processor.modPosition[1].store (-1.0f);
    processEmptyBlock (processor);

    // No samples came in, so the loudness and thus the published difference must be exactly what
    // they were.
    EXPECT_EQ (processor.loudnessDelta.load(), delta);
    EXPECT_GE (processor.modPosition[0].load(), 0.0f);
    EXPECT_GE (processor.modPosition[1].load(), 0.0f);

    processor.meterResetRequest.store (true);
    processEmptyBlock (processor);

    EXPECT_FALSE (processor.meterResetRequest.load());
    EXPECT_EQ (processor.loudnessDelta.load(), 0.0f);
    EXPECT_EQ (processor.inputLoudness.smoothedLevel, 0.0f);
    EXPECT_EQ (processor.outputLoudness.smoothedLevel, 0.0f);
}

TEST (HostAudioPathTest, SeveralChangesCauseOneReReadAndAChangeDuringTheReReadIsKept)
{
    ScriptedProcessor processor;
    prepare (processor, 0);
    // Uses up the initial settings, so the update count taken next covers only the changes made
    // below and the gains will ramp.
    render (processor, Signal (blockSize, 0.25f));
    const auto updates = processor.updateCalls;

    setParameter (processor, "drive", 10.0f);
    setParameter (processor, "drive", 20.0f);
    setParameter (processor, "tone", 70.0f);
    setParameter (processor, "mainOut", -3.0f);
    const auto outputTarget = gainOf (setParameter (processor, "mainOut", -12.0f));
    auto inputTarget = 1.0f;

    // Automation that lands while the audio thread is re-reading.
    processor.onUpdate = [&]
    {
        processor.onUpdate = nullptr;
        setParameter (processor, "freq", 80.0f);
        inputTarget = gainOf (setParameter (processor, "mainIn", -6.0f));
    };

    const auto first = render (processor, Signal (blockSize, 0.25f))[0];

    EXPECT_EQ (processor.updateCalls, updates + 1);
    // The last drive value, 20, arrives as 0.2. The other coordinate is still 0.5, because the
    // freq change came during the re-read; it becomes 0.8 with the next block.
    EXPECT_FLOAT_EQ (processor.parameterXY.x, 0.2f);
    EXPECT_FLOAT_EQ (processor.parameterXY.y, 0.5f);

    // The output ramp heads straight for the last value; the input gain has not moved yet.
    const auto outputStep = (outputTarget - 1.0f) / (float) rampSamples;

    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (first[(size_t) i], 0.25f * (1.0f + outputStep * (float) (i + 1)), 5.0e-6f) << "sample " << i;

    // The changes made inside the re-read must leave both flags raised. That requires clearing a
    // flag before reading the parameters; clearing it afterwards would drop them.
    EXPECT_TRUE (processor.effectParameterListener.changePending.load());
    EXPECT_TRUE (processor.frameworkParameterListener.changePending.load());

    const auto second = render (processor, Signal (blockSize, 0.25f))[0];

    EXPECT_EQ (processor.updateCalls, updates + 2);
    EXPECT_FLOAT_EQ (processor.parameterXY.y, 0.8f);
    EXPECT_FALSE (processor.effectParameterListener.changePending.load());
    EXPECT_FALSE (processor.frameworkParameterListener.changePending.load());

    const auto inputStep = (inputTarget - 1.0f) / (float) rampSamples;
    // The input gain takes its first step while the output gain takes its 481st. With targets of
    // -6 and -12 dB this is 0.25 * 0.9999 * 0.925, about 0.2312.
    const auto expected = 0.25f * (1.0f + inputStep) * (1.0f + outputStep * (float) (blockSize + 1));
    EXPECT_NEAR (second[0], expected, 5.0e-6f);

    // With no change pending, a further block must not read the parameters again.
    render (processor, Signal (blockSize, 0.25f));
    EXPECT_EQ (processor.updateCalls, updates + 2);
}

namespace
{
    // Saves the state of a temporary instance that is never prepared, so the settings reach the
    // processor under test only through the state data.
    juce::MemoryBlock stateWith (const std::vector<std::pair<const char*, float>>& values, int code)
    {
        PassThroughProcessor source;
        source.setOversamplingCode (code);

        for (const auto& [id, value] : values)
            setParameter (source, id, value);

        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }

    void loadState (TessaEffectProcessor& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }
}

// Opening a project: the settings a host sets or restores before or after it prepares the
// instance are in place from the first sample, not reached by a ramp from those of construction.
TEST (HostAudioPathTest, FirstBlockPlaysTheSettingsLoadedAtConstructionOrBeforeIt)
{
    struct Setting
    {
        const char* name;
        // For a setting that is not dryOnly, mainOut must come last: the test overwrites the last
        // entry to get its 0 dB reference.
        std::vector<std::pair<const char*, float>> values;
        bool dryOnly; // else fully wet at -30 dB
    };

    const Setting settings[] {
        { "effect off", { { "mainOn", 0.0f }, { "mainIn", -12.0f }, { "mainOut", 6.0f } }, true },
        { "mix 0", { { "mix", 0.0f }, { "mainOut", -30.0f } }, true },
        { "output at -30 dB", { { "mix", 100.0f }, { "mainOut", -30.0f } }, false },
    };

    enum class Way { parametersBeforePrepare, stateBeforePrepare, stateAfterPrepare };
    const std::pair<Way, const char*> ways[] { { Way::parametersBeforePrepare, "parameters set before prepareToPlay" },
                                               { Way::stateBeforePrepare, "state loaded before prepareToPlay" },
                                               { Way::stateAfterPrepare, "state loaded after prepareToPlay" } };
    constexpr int code = 1;

    // A new instance set up one of the ways; its first block is rendered at once.
    auto firstBlock = [] (Way way, const std::vector<std::pair<const char*, float>>& values, const Channels& input)
    {
        PassThroughProcessor processor;
        processor.setOversamplingCode (code);
        const auto state = stateWith (values, code);

        if (way == Way::parametersBeforePrepare)
            for (const auto& [id, value] : values)
                setParameter (processor, id, value);

        if (way == Way::stateBeforePrepare)
            loadState (processor, state);

        processor.prepareToPlay (hostRate, blockSize);

        if (way == Way::stateAfterPrepare)
            loadState (processor, state);

        return std::make_pair (render (processor, input), processor.getLatencySamples());
    };

    const Channels input { noise (blockSize, 11), noise (blockSize, 12) };

    for (const auto& [way, wayName] : ways)
    {
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (testing::Message() << wayName << ", " << setting.name);
            const auto [output, latency] = firstBlock (way, setting.values, input);
            // A delay of zero would leave the dry checks unable to tell a delayed signal from an
            // undelayed one.
            ASSERT_GT (latency, 0);

            if (setting.dryOnly)
            {
                // The instance is new, so the delay first gives out zeros and then the exact
                // input. A ramp from other settings would already fail within this block.
                for (size_t channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (output[channel][(size_t) i], i < latency ? 0.0f : input[channel][(size_t) (i - latency)])
                            << "channel " << channel << ", sample " << i;
            }
            else
            {
                // Renders the same set-up at 0 dB, which takes the over-sampler's effect on the
                // signal out of the comparison. Each sample must then be the reference times about
                // 0.0316, from the first one on.
                auto atUnity = setting.values;
                atUnity.back().second = 0.0f;
                const auto unity = firstBlock (way, atUnity, input).first;
                const auto gain = juce::Decibels::decibelsToGain (-30.0f);

                for (size_t channel = 0; channel < 2; ++channel)
                    for (size_t i = 0; i < (size_t) blockSize; ++i)
                        ASSERT_EQ (output[channel][i], unity[channel][i] * gain) << "channel " << channel << ", sample " << i;
            }
        }
    }
}

TEST (HostAudioPathTest, AStateLoadedOnceTheAudioRunsRampsAsAParameterChangeDoes)
{
    PassThroughProcessor processor;
    loadState (processor, stateWith ({ { "mix", 100.0f }, { "mainOut", -30.0f } }, 0));
    processor.prepareToPlay (hostRate, blockSize);

    const auto quiet = juce::Decibels::decibelsToGain (-30.0f);
    // The input is 1, so the first sample is the gain itself: the state loaded before
    // prepareToPlay applies without a ramp.
    EXPECT_EQ (render (processor, Signal (blockSize, 1.0f))[0].front(), quiet);

    loadState (processor, stateWith ({ { "mix", 100.0f }, { "mainOut", 0.0f } }, 0));
    const auto output = render (processor, Signal (rampSamples + blockSize, 1.0f))[0];

    // One step up from the old gain: 0.0316 + 0.9684 / 4800, about 0.0318. Halfway along, the ramp
    // is near 0.516, so the limit of 0.6 below rules out a jump to unity.
    EXPECT_NEAR (output.front(), quiet + (1.0f - quiet) / (float) rampSamples, 1.0e-6f);
    EXPECT_LT (output[rampSamples / 2], 0.6f);
    EXPECT_EQ (output.back(), 1.0f);
}

namespace
{
    // A product whose chain puts out one non-finite sample when told to, as a chain state gone
    // non-finite would.
    struct PoisonedProcessor : public PassThroughProcessor
    {
        void processAudioBlock (juce::dsp::AudioBlock<float>& block) override
        {
            PassThroughProcessor::processAudioBlock (block);

            // Writes to the fourth sample of the second channel, after the base class has run. The
            // block therefore needs two channels and more than three samples.
            if (poisonNextBlock && block.getNumSamples() > 3)
                block.setSample (1, 3, poison);

            // Cleared even if the block was too short to be poisoned, so the request never carries
            // over to a later block.
            poisonNextBlock = false;
        }

        bool poisonNextBlock = false;
        float poison = 0.0f;
    };
}

// The last line behind the reading of the input: a wet block that is not finite silences that
// block and restarts the over-sampler and the chain, rather than leaving the down-sampler's filters
// non-finite for good.
TEST (HostAudioPathTest, ANonFiniteWetBlockRestartsTheOversamplerAndTheChain)
{
    for (const auto code : { 0, 1, 5 })
    {
        for (const auto poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (testing::Message() << "code " << code << ", " << poison);

            PoisonedProcessor processor, fresh;

            for (auto* p : { &processor, &fresh })
            {
                p->setOversamplingCode (code);
                // Fully wet, so the comparison with the fresh instance at the end rests on the
                // path through the over-sampler and the chain.
                setParameter (*p, "mix", 100.0f);
                p->prepareToPlay (hostRate, blockSize);
            }

            // Gives this instance a history that the fresh one lacks. Without it, the final
            // comparison would say little about whether the restart cleared earlier state.
            render (processor, Channels { noise (2 * blockSize, 13), noise (2 * blockSize, 14) });
            const auto resets = processor.resetCalls;

            processor.poison = poison;
            processor.poisonNextBlock = true;
            const auto poisoned = render (processor, Channels { noise (blockSize, 15), noise (blockSize, 16) });
            EXPECT_EQ (processor.resetCalls, resets + 1);

            // Both channels must be silent, although only the second was poisoned.
            for (const auto& channel : poisoned)
                for (auto sample : channel)
                    ASSERT_EQ (sample, 0.0f);

            EXPECT_TRUE (std::isfinite (processor.outputLoudness.smoothedLevel));
            // Reads the poisoned channel: its peak must come from the silenced block, not from the
            // samples before silencing.
            EXPECT_EQ (processor.outputPeak[1].load(), 0.0f);

            // Several blocks are compared exactly, so anything left in the filters from the
            // earlier noise or the bad sample would show as a difference from the fresh instance.
            const Channels later { noise (4 * blockSize, 17), noise (4 * blockSize, 18) };
            EXPECT_EQ (render (processor, later), render (fresh, later));
        }
    }
}
