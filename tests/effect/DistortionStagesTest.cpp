/*
 * Drives the two distortion stages one sample at a time and checks them against closed formulas, a
 * separately built high-pass filter, or a twin instance fed slightly differently. A test prepares
 * a stage, sets its drive mode and X, then reads outputs or public coefficients. The stages carry
 * filter state per channel from sample to sample, so compared instances start fresh and must
 * receive their samples in step. Exact comparisons show that two paths do the same arithmetic,
 * while tolerances are used where a formula is worked out separately. The last test chains both
 * stages at low sample rates, where cutoffs meet their limits.
 */
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "effect/DistFirstStage.h"
#include "effect/DistSecondStage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    using DriveMode::blaster, DriveMode::crusher, DriveMode::nuke;
    // Tests that loop over the modes take them from here, so a mode missing from this list is
    // skipped by them without notice.
    constexpr int allModes[] = { blaster, crusher, nuke };

    juce::dsp::ProcessSpec makeSpec (double sampleRate)
    {
        // Two channels make the indices 0 and 1 valid in processSample. The block size of 512 does
        // not limit the tests, which feed single samples for as long as they like.
        return { sampleRate, 512, 2 };
    }

    // A sine with uniform noise on top, reproducible from its seed.
    std::vector<float> makeSignal (int numSamples, double sampleRate, float sineLevel, float noiseLevel, juce::int64 seed)
    {
        // nextFloat gives 0 up to but not including 1, so the noise spans -noiseLevel to
        // noiseLevel and a signal never exceeds sineLevel + noiseLevel, for example 2 + 1 = 3.
        juce::Random random (seed);
        std::vector<float> signal ((size_t) numSamples);
        // 997 shares no factor with the sample rates used here, so at 48 kHz the sine takes 48000
        // samples to repeat and visits many different phases. The phase stays in double until
        // after the sine, which keeps long signals accurate.
        const auto phaseStep = juce::MathConstants<double>::twoPi * 997.0 / sampleRate;

        for (int i = 0; i < numSamples; ++i)
            signal[(size_t) i] = sineLevel * (float) std::sin (phaseStep * i)
                               + noiseLevel * (2.0f * random.nextFloat() - 1.0f);

        return signal;
    }

    juce::dsp::FirstOrderTPTFilter<float> makeReferenceHighPass (double sampleRate)
    {
        juce::dsp::FirstOrderTPTFilter<float> filter;
        filter.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
        filter.prepare (makeSpec (sampleRate));
        // Must equal the stage's own corner frequency, since the outputs are compared to within a
        // few float steps.
        filter.setCutoffFrequency (30.0f);
        return filter;
    }

    float doubleTanh (float v)
    {
        // The inner tanh cannot exceed 1, so the result cannot exceed tanh(1), about 0.762.
        return std::tanh (std::tanh (v));
    }

    // The second stage clamps to -1..1 before its 30 Hz high-pass, which can double a step, and its
    // output low-pass, whose overshoot stays below a factor 2.
    constexpr float secondStageBound = 4.0f;
}

//==============================================================================
TEST (DistFirstStage, AtZeroDriveEveryModeIsDoubleTanhOfTheHighPassedInput)
{
    constexpr double rate = 48000.0;
    // Left and right differ in level and seed, so filter state shared between the channels would
    // show up as a mismatch.
    const auto left = makeSignal (4800, rate, 2.0f, 1.0f, 1);
    const auto right = makeSignal (4800, rate, 0.3f, 0.2f, 2);

    for (const auto mode : allModes)
    {
        SCOPED_TRACE (mode);

        DistFirstStage stage;
        stage.prepare (makeSpec (rate));
        stage.driveMode = mode;
        stage.setX (0.0f);

        // Rebuilt for each mode together with the stage, because both must start from an empty
        // filter state to stay aligned.
        auto reference = makeReferenceHighPass (rate);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_FLOAT_EQ (stage.processSample (0, left[i]), doubleTanh (reference.processSample (0, left[i])));
            ASSERT_FLOAT_EQ (stage.processSample (1, right[i]), doubleTanh (reference.processSample (1, right[i])));
        }
    }
}

TEST (DistFirstStage, AtFullDriveEveryModeHalfWaveRectifiesBeforeTheHighPass)
{
    constexpr double rate = 48000.0;
    // The peak of 0.05 + 0.03 = 0.08 is low on purpose: times 24 it is 1.92, whose tanh is about
    // 0.96, so the curve is not yet flat and a wrong gain still changes the output.
    const auto signal = makeSignal (4800, rate, 0.05f, 0.03f, 3);

    for (const auto mode : allModes)
    {
        SCOPED_TRACE (mode);

        // Three instances are needed because each has its own high-pass history: one hears the
        // whole signal, one only its positive half, one only negative values.
        DistFirstStage full, rectified, negativeOnly;

        for (auto* stage : { &full, &rectified, &negativeOnly })
        {
            stage->prepare (makeSpec (rate));
            stage->driveMode = mode;
            stage->setX (1.0f);
        }

        for (const auto in : signal)
        {
            // The negative half must leave no trace, not even in the high-pass state.
            ASSERT_EQ (full.processSample (0, in), rectified.processSample (0, std::max (in, 0.0f)));
            // Exact zero is a fair demand: a filter that starts empty and is fed only zeros has
            // nothing to ring with. The comparison accepts a negative zero as well.
            ASSERT_EQ (negativeOnly.processSample (0, -std::abs (in)), 0.0f);
        }
    }

    // Crusher has no knee, so the positive half is plainly doubled and driven by 12.
    DistFirstStage stage;
    stage.prepare (makeSpec (rate));
    stage.driveMode = crusher;
    stage.setX (1.0f);
    auto reference = makeReferenceHighPass (rate);

    for (const auto in : signal)
        ASSERT_FLOAT_EQ (stage.processSample (0, in), doubleTanh (reference.processSample (0, 24.0f * std::max (in, 0.0f))));
}

TEST (DistFirstStage, OutputStaysWithinTanhOfOneForHugeInputs)
{
    // For large inputs the inner float tanh rounds to exactly 1, so this limit is actually reached
    // and the check below has to allow equality.
    const auto limit = std::tanh (1.0f);
    const float magnitudes[] = { 10.0f, 1.0e4f, 1.0e8f, 1.0e12f };

    for (const auto mode : allModes)
    {
        for (const auto xValue : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", X " << xValue);

            DistFirstStage stage;
            stage.prepare (makeSpec (48000.0));
            stage.driveMode = mode;
            stage.setX (xValue);

            for (int i = 0; i < 2000; ++i)
            {
                // The magnitude holds for seven samples while sign and channel repeat every six,
                // so each magnitude meets both signs on both channels. The drop from 1e12 back to
                // 10 also leaves the filter with a state far larger than its input.
                const auto magnitude = magnitudes[(i / 7) % 4];
                const auto in = (i % 3 == 0 ? -magnitude : magnitude);
                const auto out = stage.processSample (i % 2, in);

                ASSERT_TRUE (std::isfinite (out));
                ASSERT_LE (std::abs (out), limit);
            }
        }
    }
}

TEST (DistFirstStage, SnapToZeroFlushesTheHighPassTail)
{
    DistFirstStage flushed, unflushed;

    for (auto* stage : { &flushed, &unflushed })
    {
        stage->prepare (makeSpec (48000.0));
        // JUCE's snap clears state values up to about 1e-8 in size. A single sample of 5e-9 leaves
        // a state that is not zero but lies below that threshold.
        stage->processSample (0, 5.0e-9f);
        stage->processSample (1, -5.0e-9f);
    }

    flushed.snapToZero();

    for (const auto channel : { 0, 1 })
    {
        EXPECT_EQ (flushed.processSample (channel, 0.0f), 0.0f);
        // The twin shows that there was a tail to flush. Without it, the check above would also
        // pass for a stage that kept no state.
        EXPECT_NE (unflushed.processSample (channel, 0.0f), 0.0f);
    }
}

//==============================================================================
TEST (DistSecondStage, SetXGivesTheControlLawsAtBothEnds)
{
    struct Case
    {
        float x, driveGain, bandGain, levels, lowerLimit, cutoff;
    };

    // Between the two ends the quantiser goes from 100 levels per unit, steps of 0.01, to 0.75,
    // steps of about 1.33. The output cutoff falls by one octave, and the lower clamp moves from
    // -1 to -0.33.
    const Case cases[] = {
        { 0.0f, 1.0f, 1.122f, 100.0f, -1.0f, 19912.1f },
        { 1.0f, 10.0f, std::pow (1.122f, 12.0f), 0.75f, -0.33f, 9956.1f },
    };

    DistSecondStage stage;
    stage.prepare (makeSpec (48000.0));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        // One stage takes both settings in turn, so each call must replace the derived values left
        // by the previous one.
        stage.setX (c.x);

        EXPECT_EQ (stage.x, c.x);
        EXPECT_FLOAT_EQ (stage.driveGain, c.driveGain);
        EXPECT_FLOAT_EQ (stage.bandGain, c.bandGain);
        EXPECT_FLOAT_EQ (stage.levels, c.levels);
        // The reciprocal is stored separately and has to move together with levels, or quantised
        // samples would be scaled back by the wrong amount.
        EXPECT_FLOAT_EQ (stage.inverseLevels, 1.0f / c.levels);
        EXPECT_FLOAT_EQ (stage.lowerLimit, c.lowerLimit);
        EXPECT_NEAR (stage.outputLowPass.getCutoffFrequency(), c.cutoff, 0.5f);
    }

    // Base 1.122 exactly, not 10^(1/20).
    EXPECT_NEAR (stage.bandGain, 3.9811f, 1.0e-3f);
}

TEST (DistSecondStage, FilterCutoffsStayBelowHalfTheChainRate)
{
    // A capped entry is 0.48 times the rate: 0.48 * 16000 = 7680 and 0.48 * 22050 = 10584. At
    // 22.05 kHz the cap therefore holds the output filter at X = 0 but not its 9956.1 Hz at X = 1.
    struct Case
    {
        double rate;
        float outputCutoffAtZero, outputCutoffAtOne, crushCutoff;
    };

    // Low rates first and last, so that a re-preparation at a high rate must lift the limits again.
    const Case cases[] = {
        { 16000.0, 7680.0f, 7680.0f, 7680.0f },
        { 96000.0, 19912.1f, 9956.1f, 10000.0f },
        { 22050.0, 10584.0f, 9956.1f, 10000.0f },
        { 32000.0, 15360.0f, 9956.1f, 10000.0f },
        { 44100.0, 19912.1f, 9956.1f, 10000.0f },
        { 16000.0, 7680.0f, 7680.0f, 7680.0f },
    };

    // Shared by the cases on purpose, since a fresh stage for each would not show whether prepare
    // renews an earlier limit.
    DistSecondStage stage;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        stage.prepare (makeSpec (c.rate));

        // Read straight after prepare, before setX, because the crush cutoff depends on the rate
        // and not on X.
        EXPECT_NEAR (stage.crushFilter.getCutoffFrequency(), c.crushCutoff, 0.5f);

        stage.setX (0.0f);
        EXPECT_NEAR (stage.outputLowPass.getCutoffFrequency(), c.outputCutoffAtZero, 0.5f);

        stage.setX (1.0f);
        EXPECT_NEAR (stage.outputLowPass.getCutoffFrequency(), c.outputCutoffAtOne, 0.5f);
    }
}

TEST (DistSecondStage, CrusherRoundsHalfwaySamplesAwayFromZero)
{
    // At X = 0 there are 100 levels and no drive, so the quantiser sees 100 * tanh(tanh(in)).
    const auto findInputGiving = [] (float scaled)
    {
        // Inverts the two tanh in double precision: 2.5 / 100 = 0.025 leads to an input near
        // 0.02501. Rounding to float can miss the exact product, so the neighbouring floats are
        // searched as well.
        auto in = (float) std::atanh (std::atanh (scaled / 100.0));

        // Backs off 32 floats so that the 64 tried next lie on both sides of the estimate. The
        // search direction assumes a positive target well below 100.
        for (int step = 0; step < 32; ++step)
            in = std::nextafter (in, 0.0f);

        for (int step = 0; step < 64; ++step, in = std::nextafter (in, 1.0f))
            if (100.0f * doubleTanh (in) == scaled)
                return in;

        // NaN means that no candidate hit the target; the caller asserts on it before using the
        // value.
        return std::numeric_limits<float>::quiet_NaN();
    };

    const auto firstSampleOut = [] (float in)
    {
        // A new stage for each call leaves the output dependent on this one sample alone, so equal
        // outputs mean equal quantised levels.
        DistSecondStage stage;
        stage.prepare (makeSpec (48000.0));
        stage.driveMode = crusher;
        stage.setX (0.0f);
        return stage.processSample (0, in);
    };

    const auto halfway = findInputGiving (2.5f);
    ASSERT_TRUE (std::isfinite (halfway)) << "no input quantises to exactly 2.5";

    for (const auto sign : { 1.0f, -1.0f })
    {
        SCOPED_TRACE (sign);

        const auto atHalfway = firstSampleOut (sign * halfway);
        // 0.030 scales to about 2.998 and 0.020 to about 1.999, so they land clearly on 3 and 2
        // and serve as references for the two possible results.
        EXPECT_EQ (atHalfway, firstSampleOut (sign * 0.030f)) << "2.5 must become 3";
        EXPECT_NE (atHalfway, firstSampleOut (sign * 0.020f)) << "2.5 must not become 2";
    }
}

// The sample loop's four-lane rounding must be roundf bit for bit, signed zeros included: halves,
// the floats just around them, whole floats from 2^23 on, infinities and NaN, and a stride
// through every bit pattern.
TEST (DistSecondStage, VectorRoundingIsTheLibrarysRound)
{
    // 8388607.5 is the largest float with a fractional part. 3.0e9 does not fit a signed 32-bit
    // integer, so rounding by way of such an integer would fail there.
    std::vector<float> values { 0.0f, 0.5f, 1.5f, 2.5f, 75.5f, 8388607.5f, 8388608.0f, 16777217.0f, 3.0e9f,
                                std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::denorm_min() };

    for (const auto half : { 0.5f, 1.5f, 2.5f, 99.5f, 4194303.5f })
    {
        auto below = half;

        // Adds the half itself and the two floats below it. The float just under 0.5 is the
        // classic trap: adding 0.5 to it rounds up to 1, although the right result is 0.
        for (int step = 0; step < 3; ++step, below = std::nextafter (below, 0.0f))
            values.push_back (below);

        values.push_back (std::nextafter (half, 1.0e10f));
    }

    // Covers patterns with a clear sign bit, about 525 thousand of them; the negative values come
    // from the sign flip below. The stride is odd, so the low mantissa bits vary too.
    for (std::uint64_t bits = 0; bits < (1ull << 31); bits += 4093)
    {
        float v;
        const auto pattern = (std::uint32_t) bits;
        std::memcpy (&v, &pattern, sizeof v);
        values.push_back (v);
    }

    // Compares bits because == treats 0 and -0 as equal, while rounding -0.25 must give -0.
    const auto bitsOf = [] (float f) { std::uint32_t u; std::memcpy (&u, &f, sizeof u); return u; };
    // Counted and checked once, so that a broken rounding gives one failure instead of up to a
    // million.
    auto differences = 0;

    for (const auto magnitude : values)
    {
        for (const auto v : { magnitude, -magnitude })
        {
            const auto rounded = _mm_cvtss_f32 (DistSecondStage::roundHalvesAwayFromZero (_mm_set1_ps (v)));
            const auto expected = std::round (v);
            // Two NaN results count as equal whatever their bits, since NaN payloads carry no
            // meaning here.
            differences += bitsOf (rounded) == bitsOf (expected) || (std::isnan (rounded) && std::isnan (expected)) ? 0 : 1;
        }
    }

    EXPECT_EQ (differences, 0);
}

TEST (DistSecondStage, NukeMatchesBlasterForNegativeGoingInput)
{
    const auto signal = makeSignal (9600, 48000.0, 1.5f, 0.5f, 4);

    for (const auto xValue : { 0.25f, 1.0f })
    {
        SCOPED_TRACE (xValue);

        // The first two stages compare negative input on channel 1, the last two positive input on
        // channel 0. The Blaster stages are not given a mode, so the test relies on the one they
        // are constructed with.
        DistSecondStage blasterStage, nukeStage, nukeFolding, blasterReference;

        for (auto* stage : { &blasterStage, &nukeStage, &nukeFolding, &blasterReference })
        {
            stage->prepare (makeSpec (48000.0));
            stage->setX (xValue);
        }

        nukeStage.driveMode = nuke;
        nukeFolding.driveMode = nuke;

        auto positiveDiffers = false;

        for (const auto in : signal)
        {
            ASSERT_EQ (nukeStage.processSample (1, -std::abs (in)), blasterStage.processSample (1, -std::abs (in)));
            // The |= does not short-circuit, so both stages go on receiving samples after the
            // first difference.
            positiveDiffers |= nukeFolding.processSample (0, std::abs (in)) != blasterReference.processSample (0, std::abs (in));
        }

        EXPECT_TRUE (positiveDiffers) << "Nuke should fold positive peaks";
    }
}

TEST (DistSecondStage, CrusherAtFullDriveSilencesQuietInput)
{
    // 10 * 0.1 drives y to tanh(tanh(1)) = 0.642, below the first step at 0.5 / 0.75.
    const auto quiet = makeSignal (9600, 48000.0, 0.07f, 0.03f, 5);

    DistSecondStage stage;
    stage.prepare (makeSpec (48000.0));
    stage.driveMode = crusher;
    stage.setX (1.0f);

    for (const auto in : quiet)
    {
        // 0.75 * 0.642 is about 0.48 and rounds to 0, so the filters behind the quantiser are fed
        // only zeros and both polarities must give exact silence.
        ASSERT_EQ (stage.processSample (0, in), 0.0f);
        ASSERT_EQ (stage.processSample (1, -in), 0.0f);
    }

    auto loudSeen = false;

    // Ten times louder, peaks near 1 become 10 after the drive and about 0.76 after both tanh.
    // 0.75 * 0.76 = 0.57 then rounds to 1.
    for (const auto in : quiet)
        loudSeen |= stage.processSample (0, 10.0f * in) != 0.0f;

    EXPECT_TRUE (loudSeen) << "a loud input must pass the quantiser";
}

TEST (DistSecondStage, ClearCrushFilterLeavesTheBandFiltersRunning)
{
    const auto signal = makeSignal (4800, 48000.0, 0.8f, 0.2f, 6);

    DistSecondStage cleared, untouched;

    for (auto* stage : { &cleared, &untouched })
    {
        stage->prepare (makeSpec (48000.0));
        stage->driveMode = crusher;
        stage->setX (0.6f);

        for (const auto in : signal)
        {
            stage->processSample (0, in);
            stage->processSample (1, -in);
        }

        // Crusher has filled the crush filter by now. Blaster does not use it, so the outputs
        // below depend only on the filters that clearCrushFilter must leave alone.
        stage->driveMode = blaster;
    }

    cleared.clearCrushFilter();

    for (const auto in : signal)
        ASSERT_EQ (cleared.processSample (0, in), untouched.processSample (0, in));

    // Zero in from a cleared state gives zero out; the untouched crush filter still rings.
    for (const auto channel : { 0, 1 })
    {
        EXPECT_EQ (cleared.crushFilter.processSample (channel, 0.0f), 0.0f);
        EXPECT_NE (untouched.crushFilter.processSample (channel, 0.0f), 0.0f);
    }
}

TEST (DistSecondStage, SnapToZeroFlushesEveryFilterTail)
{
    for (const auto mode : allModes)
    {
        SCOPED_TRACE (mode);

        DistSecondStage flushed, unflushed;

        for (auto* stage : { &flushed, &unflushed })
        {
            stage->prepare (makeSpec (48000.0));
            stage->driveMode = mode;
            // X = 0 keeps the drive at 1. At X = 1 the tenfold drive would turn 5e-9 into 5e-8,
            // above the snap threshold.
            stage->setX (0.0f);
            stage->processSample (0, 5.0e-9f);
            stage->processSample (1, -5.0e-9f);
        }

        flushed.snapToZero();

        // Crusher's quantiser turns such a tiny input into 0, so it rings nothing to flush.
        for (const auto channel : { 0, 1 })
        {
            EXPECT_EQ (flushed.processSample (channel, 0.0f), 0.0f);

            if (mode != crusher)
            {
                EXPECT_NE (unflushed.processSample (channel, 0.0f), 0.0f);
            }
        }
    }
}

TEST (DistSecondStage, OutputStaysBoundedForHugeInputs)
{
    const float magnitudes[] = { 10.0f, 1.0e4f, 1.0e8f, 1.0e12f };

    for (const auto mode : allModes)
    {
        for (const auto xValue : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", X " << xValue);

            DistSecondStage stage;
            stage.prepare (makeSpec (48000.0));
            stage.driveMode = mode;
            stage.setX (xValue);

            for (int i = 0; i < 4000; ++i)
            {
                const auto magnitude = magnitudes[(i / 11) % 4];
                // The sign holds for five samples and then flips, so both channels see short
                // plateaus followed by full swings, the case in which the high-pass and the
                // low-pass overshoot most.
                const auto in = ((i / 5) % 2 == 0 ? -magnitude : magnitude);
                const auto out = stage.processSample (i % 2, in);

                ASSERT_TRUE (std::isfinite (out));
                ASSERT_LE (std::abs (out), secondStageBound);
            }
        }
    }
}

TEST (DistSecondStage, LongRunAtLowChainRatesStaysFiniteAndBoundedInEveryMode)
{
    // 16 kHz puts the crush filter's 10 kHz above Nyquist, 22.05 kHz the output low-pass's 19.9 kHz.
    for (const auto rate : { 16000.0, 22050.0 })
    {
        // Ten seconds per run, long enough for a slowly growing instability to show.
        const auto numSamples = (int) (rate * 10.0);
        const auto left = makeSignal (numSamples, rate, 0.7f, 0.5f, 7);
        const auto right = makeSignal (numSamples, rate, 1.5f, 1.0f, 8);

        for (const auto mode : allModes)
        {
            for (const auto xValue : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, mode " << mode << ", X " << xValue);

                DistFirstStage first;
                DistSecondStage second;
                first.prepare (makeSpec (rate));
                second.prepare (makeSpec (rate));
                first.driveMode = mode;
                second.driveMode = mode;

                auto peak = 0.0f;

                for (int i = 0; i < numSamples; ++i)
                {
                    // Set again for each sample, as under automation; repeating the same X must
                    // not disturb the filters.
                    first.setX (xValue);
                    second.setX (xValue);

                    // The second stage gets both the first stage's output and the raw, louder signal.
                    const auto outLeft = second.processSample (0, first.processSample (0, left[(size_t) i]));
                    const auto outRight = second.processSample (1, right[(size_t) i]);

                    // Checked inside the loop because std::max can drop a NaN, which would then be
                    // missing from the peak.
                    ASSERT_TRUE (std::isfinite (outLeft) && std::isfinite (outRight)) << "sample " << i;
                    peak = std::max ({ peak, std::abs (outLeft), std::abs (outRight) });
                }

                EXPECT_LE (peak, secondStageBound);
                // Guards against a stage that passes the upper bound merely by being silent.
                EXPECT_GT (peak, 0.1f);
            }
        }
    }
}
