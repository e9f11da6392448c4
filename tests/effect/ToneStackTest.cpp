/*
 * Checks a two-channel tone control with two signal paths: simple mode, a low-pass and a high-pass
 * mixed by gain, and the other mode, called Blaster here, with a shelf, fixed filters, a blend and
 * a presence band. setTone only sets the target of a smoother; updateTone takes one ramp step and
 * derives cutoffs and gains from the new tone, and processSample then filters one sample of one
 * channel. reset jumps to the target and empties the filters, so tests that need a settled tone
 * call prepare, setTone and reset in that order.
 */
#include <gtest/gtest.h>

#include "effect/ToneStack.h"

#include <cmath>
#include <vector>

namespace
{
    juce::dsp::ProcessSpec specAt (double sampleRate)
    {
        return { sampleRate, 512, 2 };
    }

    // Prepared and reset the way the chain does it, with the tone already at t.
    void prepareAt (ToneStack& tone, double sampleRate, float t, bool simpleMode)
    {
        // The order matters: prepare supplies the sample rate, and setTone must come before reset,
        // which takes over the target without a ramp. simpleMode is written directly because
        // setSimpleMode would reset on a change.
        tone.prepare (specAt (sampleRate));
        tone.simpleMode = simpleMode;
        tone.setTone (t);
        tone.reset();
    }

    struct ToneLaws
    {
        float t, lowCutoff, highCutoff, lowGain, highGain, blendGain, presenceGain;
    };

    void expectToneLaws (const ToneStack& tone, const ToneLaws& expected)
    {
        EXPECT_NEAR (tone.toneValue, expected.t, 1.0e-6f);
        EXPECT_NEAR (tone.lowCutoff, expected.lowCutoff, 1.0e-3f);
        EXPECT_NEAR (tone.highCutoff, expected.highCutoff, 1.0e-3f);
        EXPECT_NEAR (tone.lowGain, expected.lowGain, 1.0e-6f);
        EXPECT_NEAR (tone.highGain, expected.highGain, 1.0e-6f);
        // The looser tolerance of these two covers expected values written to four decimals, such
        // as 0.3282 for 0.328249.
        EXPECT_NEAR (tone.blendGain, expected.blendGain, 5.0e-5f);
        EXPECT_NEAR (tone.presenceGain, expected.presenceGain, 5.0e-5f);

        // The simple-mode filters follow the laws at once, not at the next prepare.
        EXPECT_FLOAT_EQ (tone.lowFilter.getCutoffFrequency(), tone.lowCutoff);
        EXPECT_FLOAT_EQ (tone.highFilter.getCutoffFrequency(), tone.highCutoff);
    }

    const ToneLaws lawsAtZero { 0.0f, 200.0f, 800.0f, 0.75f, 0.0f, 0.5f, 0.0f };
    const ToneLaws lawsAtHalf { 0.5f, 400.0f, 800.0f, 0.5f, 0.5f, 0.3282f, 1.1756f };
    const ToneLaws lawsAtOne { 1.0f, 400.0f, 2000.0f, 0.0f, 0.75f, 0.05f, 1.5f };

    // Feeds a constant (dc) or an alternating (Nyquist) signal into the left channel and returns the
    // settled output magnitude.
    float settledGain (ToneStack& tone, bool nyquist, int numSamples)
    {
        auto output = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            tone.updateTone();
            output = tone.processSample (0, nyquist && (i % 2) != 0 ? -1.0f : 1.0f);
        }

        // Once settled, the alternating input gives outputs of equal size and changing sign, so
        // the magnitude of the last sample is the gain.
        return std::abs (output);
    }

    // Tests whether both poles lie inside the unit circle. JUCE stores b0, b1, b2, a1, a2 with a0
    // divided out, so indices 3 and 4 are the feedback terms. A double pole at 0.9 has a1 = -1.8
    // and a2 = 0.81 and passes, as 1.8 < 1.81.
    bool biquadIsStable (const juce::IIRCoefficients& c)
    {
        const auto a1 = (double) c.coefficients[3];
        const auto a2 = (double) c.coefficients[4];
        return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
    }
}

TEST (ToneStackConstruction, StartsInSimpleModeWithTheToneAtHalf)
{
    ToneStack tone;

    EXPECT_TRUE (tone.simpleMode);
    EXPECT_FLOAT_EQ (tone.toneSmoother.getCurrentValue(), 0.5f);
    EXPECT_FLOAT_EQ (tone.toneSmoother.getTargetValue(), 0.5f);
    EXPECT_FALSE (tone.toneSmoother.isSmoothing());
    expectToneLaws (tone, lawsAtHalf);

    EXPECT_EQ (tone.lowFilter.getType(), juce::dsp::FirstOrderTPTFilterType::lowpass);
    EXPECT_EQ (tone.highFilter.getType(), juce::dsp::FirstOrderTPTFilterType::highpass);
    EXPECT_EQ (tone.bassFilter.getType(), juce::dsp::FirstOrderTPTFilterType::lowpass);
    EXPECT_FLOAT_EQ (tone.bassFilter.getCutoffFrequency(), 75.0f);
    EXPECT_EQ (tone.lowMidFilter.getType(), juce::dsp::FirstOrderTPTFilterType::lowpass);
    EXPECT_FLOAT_EQ (tone.lowMidFilter.getCutoffFrequency(), 750.0f);
    EXPECT_EQ (tone.presenceFilter.getType(), juce::dsp::FirstOrderTPTFilterType::highpass);
    EXPECT_FLOAT_EQ (tone.presenceFilter.getCutoffFrequency(), 3000.0f);

    // The shelf's design depends on the sample rate, so its coefficients stay zero until prepare.
    for (auto c : tone.shelfLeft.getCoefficients().coefficients)
        EXPECT_EQ (c, 0.0f);
}

TEST (ToneStackToneLaws, GainsAndCutoffsFollowTheTone)
{
    // The rows fit a low gain of min (0.75, 1 - t) and a high gain of min (0.75, t). The low
    // cutoff climbs from 200 to 400 Hz over the first half of the range and the high cutoff from
    // 800 to 2000 Hz over the second: t = 0.25 gives 200 + 400 * 0.25 = 300, and t = 0.75 gives
    // 800 + 2400 * 0.25 = 1400.
    const ToneLaws cases[] = {
        lawsAtZero,
        { 0.25f, 300.0f, 800.0f, 0.75f, 0.25f, 0.5f, 0.771875f },
        lawsAtHalf,
        { 0.75f, 400.0f, 1400.0f, 0.25f, 0.75f, 0.177276f, 1.40625f },
        lawsAtOne,
    };

    for (const auto& expected : cases)
    {
        SCOPED_TRACE (expected.t);
        ToneStack tone;
        prepareAt (tone, 96000.0, expected.t, true);
        expectToneLaws (tone, expected);
    }
}

TEST (ToneStackToneLaws, ToneTargetIsClampedToTheUnitRange)
{
    const std::pair<float, float> cases[] = { { -0.5f, 0.0f }, { 1.5f, 1.0f }, { 0.3f, 0.3f } };

    for (const auto& [requested, expected] : cases)
    {
        SCOPED_TRACE (requested);
        ToneStack tone;
        tone.setTone (requested);
        EXPECT_FLOAT_EQ (tone.toneSmoother.getTargetValue(), expected);
    }
}

TEST (ToneStackRamp, ReachesTheNewToneAfterATenthOfASecondThenHolds)
{
    const std::pair<double, int> cases[] = { { 96000.0, 9600 }, { 44100.0, 4410 }, { 16000.0, 1600 } };

    for (const auto& [sampleRate, expectedSteps] : cases)
    {
        SCOPED_TRACE (sampleRate);
        ToneStack tone;
        prepareAt (tone, sampleRate, 0.0f, true);
        ASSERT_EQ (tone.rampSteps, expectedSteps);

        tone.setTone (1.0f);

        for (int i = 1; i <= expectedSteps; ++i)
        {
            const auto previousTone = tone.toneValue;
            const auto previousPresence = tone.presenceGain;
            tone.updateTone();

            // Only the tone and the presence gain are expected to grow on each step; the cutoffs
            // stand still over half of the range, the low one from 0.5 up and the high one below
            // it.
            ASSERT_GT (tone.toneValue, previousTone) << "sample " << i;
            ASSERT_GT (tone.presenceGain, previousPresence) << "sample " << i;
            ASSERT_FLOAT_EQ (tone.lowFilter.getCutoffFrequency(), tone.lowCutoff);
            ASSERT_FLOAT_EQ (tone.highFilter.getCutoffFrequency(), tone.highCutoff);

            if (i < expectedSteps)
            {
                ASSERT_LT (tone.toneValue, 1.0f) << "sample " << i;
            }
        }

        // Exact, not near: the last step has to land on the target itself, with no rounding left
        // over from the 9600 additions at 96 kHz.
        EXPECT_EQ (tone.toneValue, 1.0f);
        expectToneLaws (tone, lawsAtOne);

        const auto settledLowCutoff = tone.lowCutoff;
        const auto settledHighCutoff = tone.highCutoff;
        const auto settledBlend = tone.blendGain;
        const auto settledPresence = tone.presenceGain;

        for (int i = 0; i < 100; ++i)
            tone.updateTone();

        EXPECT_EQ (tone.toneValue, 1.0f);
        EXPECT_EQ (tone.lowCutoff, settledLowCutoff);
        EXPECT_EQ (tone.highCutoff, settledHighCutoff);
        EXPECT_EQ (tone.blendGain, settledBlend);
        EXPECT_EQ (tone.presenceGain, settledPresence);
    }
}

TEST (ToneStackRamp, NearlyEqualTargetDoesNotRestartTheRamp)
{
    ToneStack tone;
    prepareAt (tone, 96000.0, 0.0f, true);
    tone.setTone (1.0f);

    for (int i = 0; i < 4800; ++i)
        tone.updateTone();

    // The new target is one float below 1, about 6e-8 away. The 4800 steps before and the 4800
    // after make up one ramp of 9600, so the ramp ends here only if this call did not start
    // another. The tone must then be 1 itself, not the value requested here.
    tone.setTone (std::nextafter (1.0f, 0.0f));

    for (int i = 0; i < 4800; ++i)
        tone.updateTone();

    EXPECT_FALSE (tone.toneSmoother.isSmoothing());
    EXPECT_EQ (tone.toneValue, 1.0f);

    // A real change starts a fresh ramp of the full length from where the tone is.
    tone.setTone (0.5f);

    for (int i = 0; i < 9599; ++i)
        tone.updateTone();

    EXPECT_TRUE (tone.toneSmoother.isSmoothing());
    tone.updateTone();
    EXPECT_EQ (tone.toneValue, 0.5f);
}

TEST (ToneStackModeSwitch, OnlySwitchesBetweenBlasterAndSimpleModeReset)
{
    struct Case
    {
        const char* name;
        bool fromSimple, toSimple, resets;
    };

    const Case cases[] = {
        { "Crusher to Blaster", true, false, true },
        { "Blaster to Crusher", false, true, true },
        { "Crusher to Nuke", true, true, false },
        { "Blaster to Blaster", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToneStack tone;
        prepareAt (tone, 96000.0, 0.0f, c.fromSimple);

        // Fills the filters of both channels, so that the zero input after the switch shows
        // whether their state survived.
        for (int i = 0; i < 200; ++i)
        {
            tone.processSample (0, 0.5f);
            tone.processSample (1, -0.5f);
        }

        tone.setTone (1.0f);

        for (int i = 0; i < 100; ++i)
            tone.updateTone();

        // The ramp is 100 of 9600 steps in, which tells the two outcomes apart: a reset jumps to
        // 1, while a switch that keeps the mode must leave the tone right here.
        const auto rampingTone = tone.toneValue;
        tone.setSimpleMode (c.toSimple);
        EXPECT_EQ (tone.simpleMode, c.toSimple);

        const auto left = tone.processSample (0, 0.0f);
        const auto right = tone.processSample (1, 0.0f);

        if (c.resets)
        {
            EXPECT_FALSE (tone.toneSmoother.isSmoothing());
            expectToneLaws (tone, lawsAtOne);
            EXPECT_EQ (left, 0.0f);
            EXPECT_EQ (right, 0.0f);
        }
        else
        {
            EXPECT_TRUE (tone.toneSmoother.isSmoothing());
            EXPECT_EQ (tone.toneValue, rampingTone);
            EXPECT_NE (left, 0.0f);
            EXPECT_NE (right, 0.0f);
        }
    }
}

// In simple mode the dc gain is the low gain and the Nyquist gain the high gain, as each filter
// blocks the other's signal completely. In Blaster at t = 1 the rows work out to 0.75 * 0.05 * 3 =
// 0.1125 at dc and 2.1 * (0.0165 + 1.5) = 3.18465 at Nyquist.
TEST (ToneStackResponse, DcAndNyquistGainsFollowModeAndTone)
{
    struct Case
    {
        bool simpleMode;
        float t, dcGain, nyquistGain;
    };

    // Blaster's shelf is 1 at dc and 2.8 at Nyquist; its low-passes pass dc and block Nyquist.
    // At t = 0 in Blaster the only high-frequency path is the 0.33 blend: the presence band is silent.
    const Case cases[] = {
        { true, 0.0f, 0.75f, 0.0f },
        { true, 0.5f, 0.5f, 0.5f },
        { true, 1.0f, 0.0f, 0.75f },
        { false, 0.0f, 0.75f * 0.5f * 3.0f, 0.75f * 2.8f * 0.33f * 0.5f },
        { false, 0.5f, 0.75f * 0.328249f * 3.0f, 0.75f * 2.8f * (0.33f * 0.328249f + 1.175564f) },
        { false, 1.0f, 0.75f * 0.05f * 3.0f, 0.75f * 2.8f * (0.33f * 0.05f + 1.5f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.simpleMode ? "simple" : "Blaster") + " t=" + std::to_string (c.t));

        ToneStack tone;
        prepareAt (tone, 48000.0, c.t, c.simpleMode);
        EXPECT_NEAR (settledGain (tone, false, 48000), c.dcGain, 1.0e-4f);

        // Prepared again so that the charge left by the dc run cannot leak into the Nyquist
        // reading.
        prepareAt (tone, 48000.0, c.t, c.simpleMode);
        EXPECT_NEAR (settledGain (tone, true, 48000), c.nyquistGain, 1.0e-4f);

        if (! c.simpleMode && c.t == 0.0f)
        {
            // An exact check, because a small leak through the presence band could hide within the
            // tolerance above.
            EXPECT_EQ (tone.presenceGain, 0.0f);
        }
    }
}

TEST (ToneStackResponse, ChannelsKeepSeparateState)
{
    for (const auto simpleMode : { true, false })
    {
        SCOPED_TRACE (simpleMode);
        ToneStack tone;
        prepareAt (tone, 48000.0, 0.3f, simpleMode);

        auto leftEnergy = 0.0f;

        for (int i = 0; i < 1000; ++i)
        {
            tone.updateTone();
            const auto left = tone.processSample (0, i % 7 == 0 ? 1.0f : -0.2f);
            leftEnergy += left * left;
            // Exactly zero, since the right channel gets no input and any shared filter state
            // would show up here at once.
            ASSERT_EQ (tone.processSample (1, 0.0f), 0.0f) << "sample " << i;
        }

        // Guards against a stack that is silent altogether, which would pass the check on the
        // right channel.
        EXPECT_GT (leftEnergy, 1.0f);
    }
}

// The shelf sits at 10 kHz or at 0.48 of the sample rate, whichever is lower: 16000 * 0.48 = 7680,
// while 20840 * 0.48 = 10003.2 is already held at 10000. A fixed 10 kHz would lie above the
// Nyquist frequency of 8 kHz at a 16 kHz rate.
TEST (ToneStackShelf, StaysBelowNyquistAtLowChainRates)
{
    const std::pair<double, double> cases[] = {
        { 16000.0, 7680.0 },
        { 20000.0, 9600.0 },
        { 20840.0, 10000.0 },
        { 22050.0, 10000.0 },
        { 44100.0, 10000.0 },
        { 96000.0, 10000.0 },
    };

    for (const auto& [sampleRate, expectedFrequency] : cases)
    {
        SCOPED_TRACE (sampleRate);
        ToneStack tone;
        tone.prepare (specAt (sampleRate));

        const auto expected = juce::IIRCoefficients::makeHighShelf (sampleRate, expectedFrequency, 0.707, 2.8f);

        for (const auto* shelf : { &tone.shelfLeft, &tone.shelfRight })
        {
            const auto actual = shelf->getCoefficients();

            for (int i = 0; i < 5; ++i)
                EXPECT_EQ (actual.coefficients[i], expected.coefficients[i]) << "coefficient " << i;

            EXPECT_TRUE (biquadIsStable (actual));
        }
    }
}

TEST (ToneStackShelf, BlasterOutputStaysBoundedAtSixteenAndTwentyKilohertz)
{
    for (const auto sampleRate : { 16000.0, 20000.0 })
    {
        SCOPED_TRACE (sampleRate);
        ToneStack tone;
        prepareAt (tone, sampleRate, 1.0f, false);

        // The fixed seed makes the noise, which lies from -1 up to but not including 1, the same
        // on each run.
        juce::Random random (1234);
        const auto numSamples = (int) (2.0 * sampleRate);
        auto peak = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                const auto output = tone.processSample (channel, random.nextFloat() * 2.0f - 1.0f);
                ASSERT_TRUE (std::isfinite (output)) << "sample " << i;
                peak = juce::jmax (peak, std::abs (output));
            }
        }

        EXPECT_LT (peak, 20.0f);

        // The ringing dies away once the input stops.
        for (int i = 0; i < (int) sampleRate; ++i)
            peak = juce::jmax (std::abs (tone.processSample (0, 0.0f)), std::abs (tone.processSample (1, 0.0f)));

        // The loop above overwrites peak instead of accumulating it, so this is the level of the
        // final sample pair, one second after the input stopped.
        EXPECT_LT (peak, 1.0e-6f);
    }
}

TEST (ToneStackSnapToZero, FlushesTheDecayTailOfTheFirstOrderFilters)
{
    for (const auto simpleMode : { true, false })
    {
        SCOPED_TRACE (simpleMode);
        ToneStack tone;
        prepareAt (tone, 48000.0, 0.4f, simpleMode);

        tone.processSample (0, 1.0e-3f);
        tone.processSample (1, 1.0e-3f);

        auto tail = 1.0f;

        // Lets the tail decay until it is tiny, with a cap so that a filter that never settles
        // cannot hang the test. The right channel runs along so that both decay equally.
        for (int i = 0; i < 100000 && std::abs (tail) > 1.0e-10f; ++i)
        {
            tail = tone.processSample (0, 0.0f);
            tone.processSample (1, 0.0f);
        }

        // A tail that had already reached zero would leave nothing to flush and the test would
        // prove nothing. The next check also fails if the loop ended at its cap.
        ASSERT_NE (tail, 0.0f);
        ASSERT_LT (std::abs (tail), 1.0e-10f);

        tone.snapToZero();

        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (tone.processSample (0, 0.0f), 0.0f);
            EXPECT_EQ (tone.processSample (1, 0.0f), 0.0f);
        }
    }
}
