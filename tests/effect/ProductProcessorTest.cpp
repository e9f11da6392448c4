/*
 * Exercises the whole effect, both through the host's block path and by calling its chain directly
 * on oversampled audio. render() feeds input in 480-sample host blocks; the direct tests fill
 * modBuffer with X and Y and call processAudioBlock(), whose block length counts chain samples.
 * Parameter changes reach the stages at the next render or through updateProcessors(). State is
 * judged by reading members, by snapshots of residual filter output around a mode change, and by
 * random seeds, which show whether noise was drawn. ReferenceChain repeats the chain on its own
 * stage objects, and its output must match bit for bit.
 */
#include <gtest/gtest.h>

#include "effect/PluginProcessor.h"
#include "support/BlockRendering.h"
#include "support/BufferComparison.h"
#include "support/ParameterSetting.h"

#include <algorithm>
#include <complex>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
    // A block of 480 samples at this rate lasts 10 ms, so a 0.1 s ramp spans exactly ten blocks at
    // any oversampling factor.
    constexpr double hostRate = 48000.0;
    constexpr int hostBlock = 480;

    using TestSupport::setParameter;

    // A sine with a level that comes and goes, plus some noise: enough to move every follower.
    juce::AudioBuffer<float> testSignal (int numSamples, int seed = 7)
    {
        // A local generator makes the signal depend on length and seed alone, so a failing
        // comparison can be repeated.
        juce::Random random (seed);
        juce::AudioBuffer<float> signal (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (float) i / (float) hostRate;
            // The level swings between 0.05 and 0.95 three times a second, so it gets quiet
            // without reaching 0.
            const auto level = 0.5f + 0.45f * std::sin (juce::MathConstants<float>::twoPi * 3.0f * t);
            const auto tone = std::sin (juce::MathConstants<float>::twoPi * 220.0f * t);

            // Different levels and separate noise draws per channel make a swap or mix-up of left
            // and right visible.
            for (int channel = 0; channel < 2; ++channel)
                signal.setSample (channel, i, level * tone * (channel == 0 ? 0.8f : 0.6f) + 0.1f * (random.nextFloat() - 0.5f));
        }

        return signal;
    }

    // The input is left as it is and the result comes back in a new buffer, so one signal can be
    // fed to several processors.
    juce::AudioBuffer<float> render (TessaEffectProcessor& processor, const juce::AudioBuffer<float>& input)
    {
        return TestSupport::renderInBlocks (processor, input, hostBlock);
    }

    juce::AudioBuffer<float> renderSilence (TessaEffectProcessor& processor, int numSamples)
    {
        // The samples of a new AudioBuffer are undefined, so clear() is needed to get silence.
        juce::AudioBuffer<float> silence (2, numSamples);
        silence.clear();
        return render (processor, silence);
    }

    using TestSupport::bitIdentical;

    // Assumes two channels. A negative zero compares equal to 0 and is not counted, so this
    // measures values and not bit patterns.
    int countNonZero (const juce::AudioBuffer<float>& buffer)
    {
        auto count = 0;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                count += buffer.getSample (channel, i) != 0.0f ? 1 : 0;

        return count;
    }

    // Runs the chain alone on numSamples chain samples of silence, with X and Y held in the
    // modulation buffer as the base's playback leaves them.
    void runChain (TysAudioProcessor& processor, float x, float y, int numSamples)
    {
        // With this flag on, the chain takes X and Y from the modulation buffer rather than from
        // its smoothers, so the values apply from the first sample without a ramp. Callers run
        // prepareToPlay() first.
        processor.modEnabled = true;
        processor.modBuffer.clear();

        for (int i = 0; i < processor.modBuffer.getNumSamples(); ++i)
        {
            processor.modBuffer.setSample (0, i, x);
            processor.modBuffer.setSample (1, i, y);
        }

        juce::AudioBuffer<float> chainBuffer (2, numSamples);
        chainBuffer.clear();
        juce::dsp::AudioBlock<float> block (chainBuffer);
        processor.processAudioBlock (block);
    }

    // Evaluates the transfer function on the unit circle. JUCE stores the five coefficients as b0,
    // b1, b2, a1, a2, already divided by a0, hence the constant 1.0 in the denominator.
    double magnitudeAt (const juce::IIRCoefficients& c, double frequency, double sampleRate)
    {
        const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
        const auto z2 = z1 * z1;
        const auto* k = c.coefficients;
        return std::abs (((double) k[0] + (double) k[1] * z1 + (double) k[2] * z2) / (1.0 + (double) k[3] * z1 + (double) k[4] * z2));
    }

    // Exact comparison works because both sides should come from the same formula with the same
    // rate and gain; a filter built for another rate differs.
    void expectSameCoefficients (const juce::IIRCoefficients& actual, const juce::IIRCoefficients& expected)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (actual.coefficients[i], expected.coefficients[i]) << "coefficient " << i;
    }

    // The state left in a filter: what a copy of it puts out for a few zero inputs, so reading it
    // leaves the chain's own filter untouched.
    template <typename Filter>
    float residualOf (const Filter& filter, int numChannels)
    {
        auto copy = filter;
        auto sum = 0.0f;

        // Absolute values are summed so that outputs of opposite sign cannot cancel to 0.
        // numChannels must not exceed the channels the filter was prepared for, which is why the
        // envelopes are read with 1.
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < 4; ++i)
                sum += std::abs (copy.processSample (channel, 0.0f));

        return sum;
    }

    // This overload reads the two state values directly, so it needs no copy to run. It takes no
    // channel count because one biquad serves one channel.
    float residualOf (const BiquadFilter& filter)
    {
        return std::abs (filter.v1) + std::abs (filter.v2);
    }

    using Snapshot = std::map<std::string, float>;

    // Every piece of chain state that a mode change could touch, by name.
    Snapshot snapshotOf (const TysAudioProcessor& processor)
    {
        // The keys are matched as text by the lists in the mode change test. A key missing from
        // those lists counts as state that must survive, so renaming one here means renaming it
        // there.
        const auto& core = processor.distortion;
        const auto& filter = core.internalFilter;
        const auto& second = core.secondStage;
        const auto& tone = processor.toneStack;
        Snapshot s;

        s["envelopeFilter.envelope"] = residualOf (filter.envelope, 1);
        s["envelopeFilter.inputFilter"] = residualOf (filter.inputFilter, 2);
        s["envelopeFilter.lowPass"] = residualOf (filter.lowPass, 2);
        s["envelopeFilter.highPass"] = residualOf (filter.highPass, 2);

        for (int i = 0; i < (int) filter.ladder.size(); ++i)
            s["envelopeFilter.ladder" + std::to_string (i)] = residualOf (filter.ladder[(size_t) i], 2);

        s["envelopeFilter.lastOutput"] = std::abs (filter.lastOutput[0]) + std::abs (filter.lastOutput[1]);
        s["secondStage.crushFilter"] = residualOf (second.crushFilter, 2);

        s["toneStack.lowFilter"] = residualOf (tone.lowFilter, 2);
        s["toneStack.highFilter"] = residualOf (tone.highFilter, 2);
        s["toneStack.bassFilter"] = residualOf (tone.bassFilter, 2);
        s["toneStack.lowMidFilter"] = residualOf (tone.lowMidFilter, 2);
        s["toneStack.presenceFilter"] = residualOf (tone.presenceFilter, 2);
        s["toneStack.shelfLeft"] = residualOf (tone.shelfLeft);
        s["toneStack.shelfRight"] = residualOf (tone.shelfRight);

        s["inputEnvelope"] = residualOf (core.inputEnvelope, 1);
        s["noiseHighPass"] = residualOf (core.noiseHighPass, 1);
        s["noiseLowPass"] = residualOf (core.noiseLowPass, 1);
        s["feedbackInjection"] = std::abs (core.feedbackInjection[0]) + std::abs (core.feedbackInjection[1]);
        s["firstStage.highPass"] = residualOf (core.firstStage.highPass, 2);
        s["ringMod.envelope"] = residualOf (core.ringMod.envelope, 1);
        s["ringMod.phase"] = core.ringMod.phase;
        s["ringMod.depth"] = core.ringMod.depth.getCurrentValue();
        s["phaser.stage0"] = residualOf (core.phaser.stages[0], 2);
        s["phaser.stage1"] = residualOf (core.phaser.stages[1], 2);
        s["phaser.lastOutput"] = std::abs (core.phaser.lastOutput[0]) + std::abs (core.phaser.lastOutput[1]);
        s["phaser.lfoPhase"] = core.phaser.lfoPhase;
        // The counter survives the cast exactly: at the 96 kHz chain rate this hold period is
        // 120000, well under 2^24, up to which a float holds whole numbers without rounding.
        s["phaser.holdCounter1"] = (float) core.phaser.holdCounter1;
        s["phaser.hold1"] = core.phaser.hold1.getCurrentValue();
        s["secondStage.lowBand"] = residualOf (second.lowBand, 2);
        s["secondStage.midBand"] = residualOf (second.midBand, 2);
        s["secondStage.dcBlocker"] = residualOf (second.dcBlocker, 2);
        s["secondStage.outputLowPass"] = residualOf (second.outputLowPass, 2);
        s["feedbackLowPass1"] = residualOf (processor.feedbackLowPass1, 2);
        s["feedbackLowPass2"] = residualOf (processor.feedbackLowPass2, 2);
        s["feedbackMemory"] = std::abs (processor.feedbackMemory[0]) + std::abs (processor.feedbackMemory[1]);
        s["outputFilter0"] = residualOf (processor.outputFilters[0]);
        s["outputFilter1"] = residualOf (processor.outputFilters[1]);
        s["outputEqGain"] = processor.outputEqGain;
        s["eqUpdateCounter"] = (float) processor.eqUpdateCounter;
        s["xSmoother"] = processor.xSmoother.getCurrentValue();
        s["ySmoother"] = processor.ySmoother.getCurrentValue();
        s["toneSmoother"] = tone.toneSmoother.getCurrentValue();
        return s;
    }

    // Gives the filters that the running mode leaves idle some state too, so that clearing them shows.
    void primeIdleFilters (TysAudioProcessor& processor)
    {
        auto& filter = processor.distortion.internalFilter;
        auto& tone = processor.toneStack;

        for (int channel = 0; channel < 2; ++channel)
        {
            filter.inputFilter.processSample (channel, 0.25f);
            filter.lowPass.processSample (channel, 0.25f);
            filter.highPass.processSample (channel, 0.25f);

            for (auto& stage : filter.ladder)
                stage.processSample (channel, 0.25f);

            // This is a plain stored value and not a filter, so it is set directly instead of
            // being fed a sample.
            filter.lastOutput[(size_t) channel] = 0.1f;
            processor.distortion.secondStage.crushFilter.processSample (channel, 0.25f);

            for (auto* toneFilter : { &tone.lowFilter, &tone.highFilter, &tone.bassFilter, &tone.lowMidFilter, &tone.presenceFilter })
                toneFilter->processSample (channel, 0.25f);
        }

        // The shelves hold one channel each, so they are fed outside the channel loop.
        tone.shelfLeft.processSingleSampleRaw (0.25f);
        tone.shelfRight.processSingleSampleRaw (0.25f);
    }
}

TEST (ChainMath, MidiToHzUsesTheSinglePrecisionBaseAndHoldsNotesAtOrBelowZero)
{
    EXPECT_EQ (midiToHz (0.0f), 8.1758f);
    EXPECT_EQ (midiToHz (-12.0f), 8.1758f);
    EXPECT_EQ (midiToHz (-1000.0f), 8.1758f);

    // 8.1758 rather than 440 * 2^(-69/12): A4 comes out just above 440 Hz.
    EXPECT_NEAR (midiToHz (69.0f), 440.0001f, 1.0e-5f);
    // Note 132 lies eleven octaves above note 0: 8.1758 * 2^11 = 16744.04.
    EXPECT_NEAR (midiToHz (132.0f), 16744.04f, 1.0e-3f);
}

TEST (ProductProcessorConstruction, ForcesTwoTimesLowLatencyOversamplingBeforeTheHostPrepares)
{
    TysAudioProcessor processor;

    // The index is the exponent of the factor: 0, 1, 2 and 3 give 1, 2, 4 and 8. These checks come
    // before prepareToPlay() because a host may ask for the latency before it prepares.
    EXPECT_EQ (processor.oversamplingIndex, 1);
    EXPECT_FALSE (processor.oversamplingLinearPhase);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    processor.prepareToPlay (hostRate, hostBlock);

    EXPECT_EQ (processor.oversamplingFactor, 2);
    EXPECT_EQ (processor.chainSampleRate, 2.0 * hostRate);
}

TEST (ProductProcessorConstruction, ToneStackStaysInSimpleModeUntilTheFirstParameterUpdate)
{
    TysAudioProcessor processor;
    processor.prepareToPlay (hostRate, hostBlock);

    // No preset is loaded here, so nothing has asked for a parameter re-read yet.
    ASSERT_FALSE (processor.effectParameterListener.changePending.load());
    ASSERT_EQ (processor.valueTreeState.getRawParameterValue ("mode")->load(), 0.0f);

    // Four blocks of audio pass without a parameter update, so the stack keeps its initial simple
    // mode although mode 0 calls for the full one.
    render (processor, testSignal (4 * hostBlock));
    EXPECT_TRUE (processor.toneStack.simpleMode);
    EXPECT_EQ (processor.distortion.driveMode, 0);

    // The tone change triggers a re-read of the parameters, which applies mode 0 as well and so
    // ends simple mode.
    setParameter (processor, "tone", 70.0f);
    render (processor, testSignal (hostBlock));
    EXPECT_FALSE (processor.toneStack.simpleMode);
}

TEST (ProductProcessorChain, MakeupGainFollowsItsLawOnTheClampedX)
{
    // The law is 3 - 2.33 * (1 - (1 - X)^16) + 0.25 * X^4. At X = 0.5 the 16th power is about
    // 0.000015, giving 3 - 2.32996 + 0.015625 = 0.68566; at X = 1 it is 3 - 2.33 + 0.25 = 0.92.
    struct Case
    {
        float x, chainX, makeupGain;
    };

    // 2.33 rather than 7/3, which would give 0.9167 at X = 1.
    const Case cases[] = { { 0.0f, 0.0f, 3.0f }, { 0.5f, 0.5f, 0.6856606f }, { 1.0f, 1.0f, 0.92f },
                           { -0.3f, 0.0f, 3.0f }, { 1.7f, 1.0f, 0.92f } };

    TysAudioProcessor processor;
    processor.prepareToPlay (hostRate, hostBlock);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        // One chain sample is enough, since with modulation on the clamped X and the gain derived
        // from it take effect without smoothing.
        runChain (processor, c.x, 0.5f, 1);
        EXPECT_EQ (processor.chainX, c.chainX);
        EXPECT_NEAR (processor.makeupGain, c.makeupGain, 1.0e-6f);
    }
}

TEST (ProductProcessorChain, OutputFilterIsFlatAtZeroXAndCutsFiveDecibelsAt400HzAtFullX)
{
    TysAudioProcessor processor;
    processor.prepareToPlay (hostRate, hostBlock);
    const auto rate = processor.chainSampleRate;

    // The filter gain is -5 dB * sqrt(X). At X = 0 that is a gain of 1, where a peak filter passes
    // all frequencies unchanged; at X = 1 it is 10^(-5 / 20) = 0.5623.
    runChain (processor, 0.0f, 0.5f, 16);

    for (const auto& filter : processor.outputFilters)
        for (auto frequency : { 20.0, 400.0, 5000.0, 20000.0 })
            EXPECT_NEAR (magnitudeAt (filter.getCoefficients(), frequency, rate), 1.0, 1.0e-6) << frequency << " Hz";

    runChain (processor, 1.0f, 0.5f, 16);

    EXPECT_FLOAT_EQ (processor.outputEqGain, 0.5623413f);

    for (const auto& filter : processor.outputFilters)
    {
        EXPECT_NEAR (magnitudeAt (filter.getCoefficients(), 400.0, rate), 0.5623, 1.0e-4);
        // Far from the 400 Hz centre the response returns to 1 on both sides, which tells a local
        // dip from a plain drop in level.
        EXPECT_NEAR (magnitudeAt (filter.getCoefficients(), 20.0, rate), 1.0, 0.01);
        EXPECT_NEAR (magnitudeAt (filter.getCoefficients(), 20000.0, rate), 1.0, 0.01);
    }
}

TEST (ProductProcessorChain, OutputFilterFollowsXOnEverySecondSampleAcrossBlocks)
{
    TysAudioProcessor processor;
    processor.prepareToPlay (hostRate, hostBlock);
    // At factor 1 one modulation value belongs to one chain sample, so the gain shows which entry
    // of xs was used last. updateOversampler() must follow for the new index to take effect.
    processor.oversamplingIndex = 0;
    processor.updateOversampler();
    ASSERT_EQ (processor.oversamplingFactor, 1);

    const float xs[] = { 0.1f, 0.9f, 0.3f, 0.7f, 0.6f, 0.2f };
    auto gainFor = [] (float x) { return juce::Decibels::decibelsToGain (-5.0f * std::sqrt (x)); };

    processor.modEnabled = true;

    for (int i = 0; i < (int) std::size (xs); ++i)
        processor.modBuffer.setSample (0, i, xs[i]);

    juce::AudioBuffer<float> chainBuffer (2, 5);
    chainBuffer.clear();
    juce::dsp::AudioBlock<float> fiveSamples (chainBuffer);
    processor.processAudioBlock (fiveSamples);

    // Samples 0, 2 and 4 updated the filters; 1 and 3 did not.
    EXPECT_EQ (processor.outputEqGain, gainFor (xs[4]));

    // The count runs on across blocks: the next block's first sample is an odd one.
    auto oneSample = fiveSamples.getSubBlock (0, 1);
    processor.processAudioBlock (oneSample);
    EXPECT_EQ (processor.outputEqGain, gainFor (xs[4]));

    // Each call reads modBuffer from its start, so a one-sample block sees xs[0]. This is sample 6
    // of the running count, an even one, so the filters update.
    processor.processAudioBlock (oneSample);
    EXPECT_EQ (processor.outputEqGain, gainFor (xs[0]));
}

TEST (ProductProcessorChain, ModulationHoldsEachHostRateValueForFourChainSamplesAtFourTimes)
{
    TysAudioProcessor processor;
    processor.prepareToPlay (hostRate, hostBlock);
    processor.oversamplingIndex = 2;
    processor.updateOversampler();
    ASSERT_EQ (processor.oversamplingFactor, 4);

    // A ramp in progress, which modulation must leave where it is.
    processor.xSmoother.setTargetValue (0.9f);
    processor.ySmoother.setTargetValue (0.9f);
    const auto xHeld = processor.xSmoother.getCurrentValue();
    const auto yHeld = processor.ySmoother.getCurrentValue();

    processor.modEnabled = true;

    // Four host values at factor 4 cover the 16 chain samples used below. The values differ within
    // each row, so a wrong index cannot match by chance.
    for (int k = 0; k < 4; ++k)
    {
        processor.modBuffer.setSample (0, k, 0.1f + 0.2f * (float) k);
        processor.modBuffer.setSample (1, k, 0.8f - 0.2f * (float) k);
    }

    juce::AudioBuffer<float> chainBuffer (2, 16);

    // After a block of n samples, chainX and chainY hold the values of its last sample, n - 1.
    for (int n = 1; n <= 16; ++n)
    {
        SCOPED_TRACE (n);
        chainBuffer.clear();
        auto block = juce::dsp::AudioBlock<float> (chainBuffer).getSubBlock (0, (size_t) n);
        processor.processAudioBlock (block);

        // Integer division maps the last chain sample to its host sample: n = 4 ends on chain
        // sample 3 and host sample 0, n = 5 on chain sample 4 and host sample 1.
        const auto hostSample = (n - 1) / 4;
        EXPECT_EQ (processor.chainX, processor.modBuffer.getSample (0, hostSample));
        EXPECT_EQ (processor.chainY, processor.modBuffer.getSample (1, hostSample));
    }

    // The blocks above add up to 136 chain samples; a single smoother step in any of them would
    // have moved these values.
    EXPECT_EQ (processor.xSmoother.getCurrentValue(), xHeld);
    EXPECT_EQ (processor.ySmoother.getCurrentValue(), yHeld);
    EXPECT_TRUE (processor.xSmoother.isSmoothing());
}

TEST (ProductProcessorChain, WithModulationOffADriveJumpReachesFullXAfterATenthOfASecondOfChainSamples)
{
    TysAudioProcessor processor;
    processor.prepareToPlay (hostRate, hostBlock);
    ASSERT_EQ (processor.chainSampleRate, 96000.0);

    // With modulation off the chain takes X and Y from its smoothers, so jumps become ramps.
    // "drive" sets X and "freq" sets Y, both in percent.
    setParameter (processor, "modOn", 0.0f);
    setParameter (processor, "drive", 0.0f);
    setParameter (processor, "freq", 100.0f);
    render (processor, testSignal (hostBlock));

    // A rebuild resets the smoothers onto their targets: X = 0, Y = 1.
    processor.updateOversampler();

    // No audio runs between the rebuild and these changes, so both ramps start with the first
    // sample rendered below.
    setParameter (processor, "drive", 100.0f);
    setParameter (processor, "freq", 0.0f);

    // 9600 chain samples are ten host blocks of 480 at 2x.
    for (int block = 1; block <= 10; ++block)
    {
        SCOPED_TRACE (block);
        // One host block is 960 chain samples, a tenth of the 9600-sample ramp, so X gains 0.1 and
        // Y loses 0.1 per pass.
        render (processor, testSignal (hostBlock));
        // A linear ramp, give or take the rounding that 960 float steps per block add up.
        EXPECT_NEAR (processor.chainX, 0.1f * (float) block, 5.0e-4f);
        EXPECT_NEAR (processor.chainY, 1.0f - 0.1f * (float) block, 5.0e-4f);

        if (block < 10)
        {
            EXPECT_LT (processor.chainX, 1.0f);
        }
    }

    // The comparison is exact, so the ramp has to end on its target itself and not on the sum of
    // 9600 rounded steps.
    EXPECT_EQ (processor.chainX, 1.0f);
    EXPECT_EQ (processor.chainY, 0.0f);
    EXPECT_NEAR (processor.makeupGain, 0.92f, 1.0e-6f);
}

TEST (ProductProcessorChain, OutputFiltersKeepTheirLastGainAcrossOversamplerRebuilds)
{
    TysAudioProcessor processor;
    processor.prepareToPlay (hostRate, hostBlock);

    // With modulation on and no path, X is the "drive" value at once.
    setParameter (processor, "drive", 100.0f);
    render (processor, testSignal (hostBlock));

    const auto cut = juce::Decibels::decibelsToGain (-5.0f);
    ASSERT_EQ (processor.chainX, 1.0f);
    ASSERT_EQ (processor.outputEqGain, cut);

    // The chain rate is read when the lambda runs, so each call checks against the rate of the
    // latest rebuild.
    auto expectCut = [&]
    {
        EXPECT_EQ (processor.outputEqGain, cut);

        for (const auto& filter : processor.outputFilters)
        {
            expectSameCoefficients (filter.getCoefficients(),
                                    juce::IIRCoefficients::makePeakFilter (processor.chainSampleRate, 400.0, 1.0, cut));
            EXPECT_NEAR (magnitudeAt (filter.getCoefficients(), 400.0, processor.chainSampleRate), 0.5623, 1.0e-4);
        }
    };

    // Peak filter coefficients depend on the sample rate, so an unchanged gain still needs new
    // ones. No audio runs before the check, so the rebuild itself has to set them.
    processor.oversamplingIndex = 3;
    processor.updateOversampler();
    ASSERT_EQ (processor.chainSampleRate, 8.0 * hostRate);
    expectCut();

    // The oversampling index of 3 survives a new host rate and block size, giving 8 * 44100 =
    // 352800 Hz.
    processor.prepareToPlay (44100.0, 256);
    ASSERT_EQ (processor.chainSampleRate, 8.0 * 44100.0);
    expectCut();
}

TEST (ProductProcessorChain, AfterAResetSilenceGivesExactSilence)
{
    struct Case
    {
        float drive, feedback;
        bool noiseRuns;
    };

    // At full X and feedback the noise is drawn but scaled by the input level, which is 0.
    const Case cases[] = { { 50.0f, 0.0f, false }, { 100.0f, 100.0f, true }, { 100.0f, -100.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "drive " << c.drive << ", fbk " << c.feedback);
        TysAudioProcessor processor;
        processor.prepareToPlay (hostRate, hostBlock);
        setParameter (processor, "drive", c.drive);
        setParameter (processor, "fbk", c.feedback);
        setParameter (processor, "mod", 100.0f);

        // Leaves state in every filter, the feedback memory and the over-sampler first.
        render (processor, testSignal ((int) hostRate / 4));
        // The second prepareToPlay() acts as the reset. Parameters keep their values through it,
        // which the chainX check below confirms.
        processor.prepareToPlay (hostRate, hostBlock);

        // Drawing from juce::Random changes its seed, so comparing seeds tells whether noise was
        // generated even when the output is silent.
        const auto seedBefore = processor.distortion.noiseSource.getSeed();
        const auto output = renderSilence (processor, (int) hostRate);

        EXPECT_EQ (processor.chainX, c.drive / 100.0f);
        EXPECT_EQ (countNonZero (output), 0);
        EXPECT_EQ (processor.distortion.noiseSource.getSeed() != seedBefore, c.noiseRuns);
    }
}

TEST (ProductProcessorChain, FeedbackInjectsOnlyAboveHalfXAndOnlyForPositiveSettings)
{
    // For a positive setting the injected amount is max(0, 2X - 1) * fbk / 100 * 1.125. Drive 75
    // with fbk 30 gives 0.5 * 0.3375 = 0.16875, while drive 50 gives 0 whatever fbk is.
    struct Case
    {
        float drive, feedback;
        bool injects;
    };

    const Case cases[] = {
        { 50.0f, 100.0f, false },   // 2X - 1 is exactly 0
        { 50.0f, -100.0f, false },
        { 100.0f, -100.0f, false }, // a negative amount counts as none
        { 75.0f, -30.0f, false },
        { 100.0f, -0.5f, false },
        { 100.0f, 100.0f, true },   // shows the comparison can see an injection
        { 75.0f, 30.0f, true },
    };

    const auto input = testSignal ((int) hostRate / 2);

    // The same seeds in both, so the phaser's random holds ("mod" is up) cannot tell them apart.
    auto renderWith = [&] (float drive, float feedback, juce::int64& noiseSeedAfter)
    {
        // A new processor for each render keeps filter and feedback state of one setting out of
        // the next.
        TysAudioProcessor processor;
        processor.prepareToPlay (hostRate, hostBlock);
        processor.distortion.noiseSource.setSeed (11);
        processor.distortion.phaser.random.setSeed (23);
        setParameter (processor, "drive", drive);
        setParameter (processor, "fbk", feedback);
        setParameter (processor, "mod", 60.0f);
        auto output = render (processor, input);
        noiseSeedAfter = processor.distortion.noiseSource.getSeed();
        return output;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "drive " << c.drive << ", fbk " << c.feedback);
        juce::int64 referenceSeed = 0, seed = 0;
        const auto reference = renderWith (c.drive, 0.0f, referenceSeed);
        const auto output = renderWith (c.drive, c.feedback, seed);

        // With fbk at 0 no noise is drawn, so the seed set before the render must still be in
        // place.
        EXPECT_EQ (referenceSeed, 11);
        EXPECT_EQ (bitIdentical (output, reference), ! c.injects);
        EXPECT_EQ (seed != 11, c.injects) << "the noise source runs only while something is injected";
    }
}

TEST (ProductProcessorModeChange, ClearsOnlyTheEnvelopeAndCrushFiltersAndResetsTheToneStackAcrossBlaster)
{
    // The tone stack runs in simple mode for modes 1 and 2 and in full mode for mode 0, so it
    // resets just where one side of the change is 0.
    struct Case
    {
        int from, to;
        bool resetsToneStack;
    };

    const Case cases[] = { { 0, 1, true }, { 1, 2, false }, { 2, 1, false }, { 1, 0, true }, { 0, 2, true }, { 2, 0, true } };

    const std::vector<std::string> clearedOnEveryChange {
        "envelopeFilter.envelope", "envelopeFilter.inputFilter", "envelopeFilter.lowPass", "envelopeFilter.highPass",
        "envelopeFilter.ladder0",  "envelopeFilter.ladder1",     "envelopeFilter.ladder2", "envelopeFilter.ladder3",
        "envelopeFilter.lastOutput", "secondStage.crushFilter"
    };

    const std::vector<std::string> toneStackState {
        "toneStack.lowFilter",      "toneStack.highFilter", "toneStack.bassFilter", "toneStack.lowMidFilter",
        "toneStack.presenceFilter", "toneStack.shelfLeft",  "toneStack.shelfRight"
    };

    auto contains = [] (const std::vector<std::string>& names, const std::string& name)
    { return std::find (names.begin(), names.end(), name) != names.end(); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.from << " -> " << c.to);
        TysAudioProcessor processor;
        processor.prepareToPlay (hostRate, hostBlock);

        setParameter (processor, "mode", (float) c.from);
        setParameter (processor, "drive", 80.0f);
        setParameter (processor, "freq", 30.0f);
        setParameter (processor, "tone", 20.0f);
        setParameter (processor, "mod", 60.0f);
        setParameter (processor, "fbk", 40.0f);
        // This render of 0.2 s outlasts the 0.1 s tone ramp, so the tone change below starts a
        // ramp of its own.
        render (processor, testSignal ((int) hostRate / 5));

        // Two blocks into a 0.1 s tone ramp.
        setParameter (processor, "tone", 90.0f);
        render (processor, testSignal (2 * hostBlock));
        ASSERT_TRUE (processor.toneStack.toneSmoother.isSmoothing());

        primeIdleFilters (processor);
        const auto before = snapshotOf (processor);

        setParameter (processor, "mode", (float) c.to);
        // Applies the new mode without running audio, so a difference between the snapshots comes
        // from the mode change itself.
        processor.updateProcessors();
        const auto after = snapshotOf (processor);

        // Four objects hold their own copy of the mode. They must agree, or the stages would
        // process one signal for different modes.
        EXPECT_EQ (processor.distortion.driveMode, c.to);
        EXPECT_EQ (processor.distortion.firstStage.driveMode, c.to);
        EXPECT_EQ (processor.distortion.internalFilter.driveMode, c.to);
        EXPECT_EQ (processor.distortion.secondStage.driveMode, c.to);
        EXPECT_EQ (processor.toneStack.simpleMode, c.to != 0);

        for (const auto& [name, value] : before)
        {
            SCOPED_TRACE (name);

            // The ramp's value follows its own rule and is checked after the loop.
            if (name == "toneSmoother")
                continue;

            const auto cleared = contains (clearedOnEveryChange, name) || (c.resetsToneStack && contains (toneStackState, name));

            if (cleared)
            {
                EXPECT_NE (value, 0.0f) << "nothing to clear: the test did not reach this state";
                EXPECT_EQ (after.at (name), 0.0f);
            }
            else
            {
                // Exact equality is possible because the snapshots read filters through copies, so
                // taking the first one did not disturb what the second one sees.
                EXPECT_EQ (after.at (name), value);
            }
        }

        // A reset ends the tone ramp on its target; otherwise the ramp runs on.
        EXPECT_EQ (processor.toneStack.toneSmoother.isSmoothing(), ! c.resetsToneStack);
        EXPECT_EQ (after.at ("toneSmoother"), c.resetsToneStack ? processor.toneStack.toneSmoother.getTargetValue()
                                                                : before.at ("toneSmoother"));
    }
}

namespace
{
    // The chain written out from its stages, step by step in the order the product must run them,
    // on stage objects of its own. It takes X and Y per chain sample and flushes the filters listed
    // for the end of a block.
    struct ReferenceChain
    {
        // The settings are repeated here by hand, such as the noise band of 466 to 932 Hz and the
        // 1 ms attack and 20 ms release. A change to them in the processor has to be made here
        // too, or the outputs part.
        void prepare (const juce::dsp::ProcessSpec& spec)
        {
            rate = spec.sampleRate;
            // The input envelope and the noise filters each work on a single mono signal, so they
            // are prepared for one channel; the stages get the full spec.
            const juce::dsp::ProcessSpec oneChannel { spec.sampleRate, spec.maximumBlockSize, 1 };

            core.inputEnvelope.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
            core.inputEnvelope.setAttackTime (1.0f);
            core.inputEnvelope.setReleaseTime (20.0f);
            core.inputEnvelope.prepare (oneChannel);
            core.noiseHighPass.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
            core.noiseHighPass.setCutoffFrequency (466.0f);
            core.noiseHighPass.prepare (oneChannel);
            core.noiseLowPass.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
            core.noiseLowPass.setCutoffFrequency (932.0f);
            core.noiseLowPass.prepare (oneChannel);

            core.firstStage.prepare (spec);
            core.internalFilter.prepare (spec);
            core.ringMod.prepare (spec);
            core.phaser.prepare (spec);
            core.secondStage.prepare (spec);
            tone.prepare (spec);
            tone.reset();
            tapLowPass1.prepare (spec);
            tapLowPass2.prepare (spec);

            // A gain of 1 matches the initial eqGain. process() builds new coefficients only when
            // the gain changes, so with X held at 0 these would stay in use.
            for (auto& filter : eq)
                filter.setCoefficients (juce::IIRCoefficients::makePeakFilter (rate, 400.0, 1.0, 1.0f));
        }

        // Percentages are scaled to fractions here. Feedback gets an extra factor, so 80 becomes
        // 0.8 * 1.125 = 0.9, which process() then scales further by X.
        void setParameters (int mode, float feedbackPercent, float modPercent, bool ringModOn, float tonePercent)
        {
            core.driveMode = core.firstStage.driveMode = core.internalFilter.driveMode = core.secondStage.driveMode = mode;
            core.phaser.setAmount (modPercent * 0.01f);
            core.ringMod.enabled = ringModOn;
            core.ringMod.update();
            core.feedbackGain = feedbackPercent * 0.01f * 1.125f;
            tone.setTone (tonePercent * 0.01f);
            tone.setSimpleMode (mode != 0);
        }

        // Works in place on both channels. It must be called with the same block lengths as the
        // processor, because the flush at the end makes the result depend on where blocks end.
        void process (float* left, float* right, const float* xs, const float* ys, int numSamples)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = xs[i], y = ys[i];

                core.x = x;
                // The amount is 0 up to X = 0.5 and then rises in a straight line: half of
                // feedbackGain at X = 0.75 and the whole of it at X = 1.
                core.injectionAmount = std::max (0.0f, 2.0f * x - 1.0f) * core.feedbackGain;
                core.firstStage.setX (x);
                core.ringMod.x = x;
                core.ringMod.update();
                core.phaser.setX (x);
                core.secondStage.setX (x);
                core.internalFilter.setControls (easeOut (x), y);
                core.ringMod.y = y;
                const auto makeup = 3.0f - 2.33f * (1.0f - std::pow (1.0f - x, 16.0f)) + 0.25f * std::pow (x, 4.0f);

                // Coefficients are considered on every second sample, and rebuilt only if the gain
                // has changed. The counter is a member, so the pattern runs on from one call to
                // the next.
                if (eqCounter == 0)
                {
                    const auto g = juce::Decibels::decibelsToGain (-5.0f * std::sqrt (x));

                    if (! approximatelyEqual (g, eqGain))
                    {
                        eqGain = g;

                        for (auto& filter : eq)
                            filter.setCoefficients (juce::IIRCoefficients::makePeakFilter (rate, 400.0, 1.0, g));
                    }
                }

                eqCounter = (eqCounter + 1) % 2;

                const float in[2] = { left[i], right[i] };
                // The memory still holds what the previous sample left, so feedback arrives one
                // chain sample late.
                float injection[2] = { memory[0], memory[1] };
                const auto mono = (in[0] + in[1]) * 0.5f;
                // The envelope runs even when nothing is injected, so its level is up to date when
                // X next rises above 0.5.
                const auto e1 = core.inputEnvelope.processSample (0, mono);
                const auto a = core.injectionAmount;

                if (a > 0.0f)
                {
                    // The noise spans -1.5 to 1.5. Draws must match the processor's in number and
                    // order: one extra draw while the amount is 0 would shift the noise from there
                    // on.
                    const auto noise = (core.noiseSource.nextFloat() - 0.5f) * 3.0f;
                    const auto n = core.noiseLowPass.processSample (0, core.noiseHighPass.processSample (0, noise));
                    const auto e = std::min (e1, 1.0f);
                    // An envelope of 1 gives 2, and 0.25 gives (0.75 + 0.5) / 2 = 0.625. At 0 the
                    // result is 0, so an envelope at rest mutes both the noise and the feedback.
                    const auto h = (3.0f * e + std::sqrt (e)) / 2.0f;

                    // Both channels share one noise value, but each feeds back its own memory.
                    for (auto& value : injection)
                        value = n * a * h + 5.0f * a * h * value;
                }
                else
                {
                    injection[0] = injection[1] = 0.0f;
                }

                float v[2];

                for (int ch = 0; ch < 2; ++ch)
                    v[ch] = core.firstStage.processSample (ch, in[ch]) + injection[ch];

                // The cutoff is set once per sample from the dry mono input, before either channel
                // is filtered, so left and right go through the same filter setting.
                core.internalFilter.updateCutoff (mono);

                for (int ch = 0; ch < 2; ++ch)
                    v[ch] = core.internalFilter.processSample (ch, v[ch]);

                // nextGain() and advance() step modulators that both channels share, so they stay
                // outside the channel loops. Inside one, the LFO would run at double speed.
                const auto ring = core.ringMod.nextGain (mono);
                core.phaser.advance();

                for (int ch = 0; ch < 2; ++ch)
                    v[ch] = core.phaser.processSample (ch, v[ch] * ring);

                for (int ch = 0; ch < 2; ++ch)
                    v[ch] = core.secondStage.processSample (ch, v[ch]);

                // Tone is also stepped once per sample and before the channels, so the ramp keeps
                // its length and both channels hear the same tone.
                tone.updateTone();

                for (int ch = 0; ch < 2; ++ch)
                {
                    // The feedback tap comes after the makeup gain but before the peak filter and
                    // tanh, so the signal fed back carries neither of those two.
                    const auto t = tone.processSample (ch, v[ch]) * makeup;
                    memory[ch] = tapLowPass2.processSample (ch, tapLowPass1.processSample (ch, t));
                    (ch == 0 ? left : right)[i] = std::tanh (eq[ch].processSingleSampleRaw (t));
                }
            }

            // snapToZero() turns tiny states into exact zeros, so which filters it reaches is part
            // of the match. The input envelope, the ring modulator's envelope, the shelves and the
            // peak filters are left out; flushing one of them could change the tail.
            core.noiseHighPass.snapToZero();
            core.noiseLowPass.snapToZero();
            core.firstStage.highPass.snapToZero();
            auto& filter = core.internalFilter;
            filter.envelope.snapToZero();
            filter.inputFilter.snapToZero();
            filter.lowPass.snapToZero();
            filter.highPass.snapToZero();

            for (auto& stage : filter.ladder)
                stage.snapToZero();

            for (auto& stage : core.phaser.stages)
                stage.snapToZero();

            auto& second = core.secondStage;

            for (auto* f : { &second.lowBand, &second.midBand, &second.dcBlocker, &second.outputLowPass,
                             &tone.lowFilter, &tone.highFilter, &tone.bassFilter, &tone.lowMidFilter, &tone.presenceFilter,
                             &tapLowPass1, &tapLowPass2 })
                f->snapToZero();

            second.crushFilter.snapToZero();
        }

        VorblaxProcessor core;
        ToneStack tone;
        FirstOrderFilter tapLowPass1, tapLowPass2;
        BiquadFilter eq[2];
        float memory[2] {};
        // Has to agree with the flat coefficients set in prepare(), because process() skips the
        // rebuild while the gain stays the same.
        float eqGain = 1.0f;
        int eqCounter = 0;
        double rate = 0.0;
    };
}

TEST (ProductProcessorChain, MatchesItsStagesRunInOrderSampleForSample)
{
    // processAudioBlock() is called directly in this test, so denormals are switched off here, for
    // both chains alike.
    const juce::ScopedNoDenormals noDenormals;

    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE (mode);
        TysAudioProcessor processor;
        processor.prepareToPlay (hostRate, hostBlock);
        setParameter (processor, "mode", (float) mode);
        setParameter (processor, "fbk", 80.0f);
        setParameter (processor, "mod", 70.0f);
        setParameter (processor, "RM", 1.0f);
        setParameter (processor, "tone", 30.0f);
        // Applies the parameters without running audio, so no signal has passed through the
        // processor when the comparison starts.
        processor.updateProcessors();

        // The values the parameters hold, which need not be the plain values given exactly.
        auto held = [&] (const char* id) { return processor.valueTreeState.getRawParameterValue (id)->load(); };

        ReferenceChain reference;
        reference.prepare (processor.oversampledSpec);
        reference.setParameters (mode, held ("fbk"), held ("mod"), true, held ("tone"));

        // Equal seeds give both chains the same noise and the same phaser holds; otherwise the
        // outputs would part soon after the first draw.
        for (auto* core : { &processor.distortion, &reference.core })
        {
            core->noiseSource.setSeed (5);
            core->phaser.random.setSeed (6);
        }

        const auto factor = processor.oversamplingFactor;
        // At the 96 kHz chain rate this makes 144000 samples, of which the first 19200 carry
        // sound.
        const auto chainLength = (int) (1.5 * processor.chainSampleRate);
        const auto soundLength = (int) (0.2 * processor.chainSampleRate);
        auto input = testSignal (chainLength);

        // Sound, then a long silence in which the states decay through the flush threshold while the
        // noise injection, scaled by the unflushed input envelope, still stirs the chain.
        for (int channel = 0; channel < 2; ++channel)
            input.clear (channel, soundLength, chainLength - soundLength);

        // Both chains overwrite their audio in place, so each gets its own copy of the input.
        auto expected = input;
        auto actual = input;
        std::vector<float> xs ((size_t) chainLength), ys ((size_t) chainLength);

        // The pad moves at the host rate; each value holds for `factor` chain samples.
        for (int i = 0; i < chainLength; ++i)
        {
            const auto hostTime = (float) (i / factor) / (float) hostRate;
            xs[(size_t) i] = 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * 2.0f * hostTime);
            ys[(size_t) i] = 0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * 1.3f * hostTime);
        }

        processor.modEnabled = true;
        juce::Random blockSizes (9);

        for (int start = 0; start < chainLength;)
        {
            // Lengths run from 1 to 480 host samples, cut to what is left, and are then multiplied
            // by the factor so that a block ends on a whole host sample.
            const auto hostSamples = juce::jmin (1 + blockSizes.nextInt (hostBlock), (chainLength - start) / factor);
            const auto numSamples = hostSamples * factor;

            // If less than one host sample were left, start would stop moving and the loop would
            // not end.
            if (numSamples == 0)
                break;

            // The buffer is refilled from index 0 because the chain reads it from its start in
            // each block. The index start + k * factor picks the first chain sample of each held
            // group.
            for (int k = 0; k < hostSamples; ++k)
            {
                processor.modBuffer.setSample (0, k, xs[(size_t) (start + k * factor)]);
                processor.modBuffer.setSample (1, k, ys[(size_t) (start + k * factor)]);
            }

            auto block = juce::dsp::AudioBlock<float> (actual).getSubBlock ((size_t) start, (size_t) numSamples);
            processor.processAudioBlock (block);
            reference.process (expected.getWritePointer (0, start), expected.getWritePointer (1, start),
                               xs.data() + start, ys.data() + start, numSamples);
            start += numSamples;
        }

        ASSERT_TRUE (bitIdentical (actual, expected));
        // The comparison covered the silence too: the tail stays alive for a while after the sound.
        auto tail = 0;

        // Counts the left channel alone. With 19200 samples of sound, more than 4800 nonzero
        // samples have to follow in the silent part.
        for (int i = soundLength; i < chainLength; ++i)
            tail += actual.getSample (0, i) != 0.0f ? 1 : 0;

        EXPECT_GT (tail, soundLength / 4);
    }
}

TEST (ProductProcessorLifecycle, ARepreparedProcessorSoundsLikeANewOne)
{
    // Ring modulator off and "mod" at 0: a reset leaves the ring depth on its target and the phaser's
    // LFO running, which a new processor has yet to reach. The random sources are aligned by hand.
    auto prepared = [] (TysAudioProcessor& processor)
    {
        processor.prepareToPlay (hostRate, hostBlock);
        setParameter (processor, "mix", 100.0f);
        setParameter (processor, "RM", 0.0f);
        setParameter (processor, "mod", 0.0f);
        setParameter (processor, "drive", 90.0f);
        setParameter (processor, "fbk", 80.0f);
        setParameter (processor, "tone", 35.0f);
    };

    TysAudioProcessor used, fresh;
    prepared (used);
    prepared (fresh);

    // Just one of the two processors hears this signal, so what it leaves behind has to be gone
    // after the second prepareToPlay().
    render (used, testSignal ((int) hostRate / 2, 3));
    used.prepareToPlay (hostRate, hostBlock);

    // Seeding comes after the second prepare and right before the final render, because the used
    // processor has drawn random values that the new one has not.
    for (auto* processor : { &used, &fresh })
    {
        processor->distortion.noiseSource.setSeed (17);
        processor->distortion.phaser.random.setSeed (19);
    }

    const auto input = testSignal ((int) hostRate / 4, 4);
    EXPECT_TRUE (bitIdentical (render (used, input), render (fresh, input)));
}
