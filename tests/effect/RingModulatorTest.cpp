/*
 * Drives the modulator sample by sample through nextGain, which returns the factor for the dry
 * sample and moves phase, envelope and depth ramp on by one step. The tests write enabled, x and y
 * directly: enabled and x reach the depth only through update, while y is read inside nextGain.
 * prepare sets what depends on the sample rate, and reset ends a running ramp at its target. Tests
 * that leave enabled alone rely on it starting out true.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "effect/RingModulator.h"

namespace
{
constexpr float twoPi = 6.28318548f;

juce::dsp::ProcessSpec specAt (double sampleRate)
{
    return { sampleRate, 512, 2 };
}

float testSignal (int i)
{
    return 0.5f * std::sin (0.013f * (float) i);
}

class DirtyRingModTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ringMod.prepare (specAt (48000.0));
    }

    DirtyRingMod ringMod;
};
} // namespace

TEST_F (DirtyRingModTest, DepthTargetFollowsXAndTheSwitch)
{
    struct Case
    {
        bool enabled;
        float x;
        float expectedDepth;
    };

    // The depth is not linear in x: at 0.5 it is 0.6375, which is 0.75 of the full 0.85. The curve
    // 0.85 * (1 - (1 - x)^2) fits all three enabled rows.
    const Case cases[] = {
        { false, 1.0f, 0.0f },
        { false, 0.5f, 0.0f },
        { true, 0.0f, 0.0f },
        { true, 0.5f, 0.6375f },
        { true, 1.0f, 0.85f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "enabled " << c.enabled << ", x " << c.x);

        ringMod.enabled = c.enabled;
        ringMod.x = c.x;
        ringMod.update();
        EXPECT_FLOAT_EQ (ringMod.depth.getTargetValue(), c.expectedDepth);

        ringMod.reset();
        EXPECT_FLOAT_EQ (ringMod.depth.getCurrentValue(), c.expectedDepth);
    }
}

// Without prepare no ramp length is set, so update must put the depth on its target at once.
TEST (DirtyRingMod, DepthJumpsWhileUnprepared)
{
    DirtyRingMod ringMod;
    ringMod.x = 1.0f;
    ringMod.update();

    EXPECT_FALSE (ringMod.depth.isSmoothing());
    EXPECT_FLOAT_EQ (ringMod.depth.getCurrentValue(), 0.85f);
}

// The reference differs only in being switched on. Equal phase and frequency at each sample show
// that the off state still runs the oscillator and the follower.
TEST_F (DirtyRingModTest, SwitchedOffPassesExactlyWhilePhaseAndEnvelopeRun)
{
    DirtyRingMod reference;
    reference.prepare (specAt (48000.0));

    for (auto* rm : { &ringMod, &reference })
    {
        rm->x = 1.0f;
        rm->y = 0.0f;
    }

    ringMod.enabled = false;
    ringMod.update();
    reference.update();

    for (int i = 0; i < 12400; ++i)
    {
        const auto mono = i < 10000 ? testSignal (i) : 0.0f;
        const auto gain = ringMod.nextGain (mono);
        reference.nextGain (mono);

        ASSERT_EQ (gain, 1.0f) << "sample " << i;
        ASSERT_EQ (ringMod.phase, reference.phase) << "sample " << i;
        ASSERT_EQ (ringMod.frequency, reference.frequency) << "sample " << i;
    }

    EXPECT_EQ (ringMod.depth.getCurrentValue(), 0.0f);
    EXPECT_GT (ringMod.phase, 0.0f);

    // Silent for the last 50 ms, yet the follower's slow release still holds the note up.
    EXPECT_GT (ringMod.frequency, midiToHz (62.0f) * 0.25f * 1.1f);
}

TEST_F (DirtyRingModTest, DepthRampsOverATenthOfASecond)
{
    const std::pair<double, int> rates[] = { { 44100.0, 4410 }, { 48000.0, 4800 }, { 96000.0, 9600 } };

    for (const auto& [rate, rampLength] : rates)
    {
        SCOPED_TRACE (testing::Message() << "rate " << rate);

        ringMod.enabled = true;
        ringMod.x = 0.0f;
        ringMod.update();
        ringMod.prepare (specAt (rate));

        ringMod.x = 1.0f;
        ringMod.update();

        // Stops one step short: at 48 kHz this takes 4799 of the 4800 steps, so the next nextGain
        // must be the one that finishes. Calling update each time with an unchanged target must
        // not restart the ramp.
        for (int i = 1; i < rampLength; ++i)
        {
            ringMod.update();
            ringMod.nextGain (0.1f);
        }

        EXPECT_TRUE (ringMod.depth.isSmoothing());
        ringMod.nextGain (0.1f);
        EXPECT_FALSE (ringMod.depth.isSmoothing());
        EXPECT_EQ (ringMod.depth.getCurrentValue(), 0.85f);

        ringMod.enabled = false;
        ringMod.update();

        for (int i = 1; i < rampLength; ++i)
        {
            ringMod.update();
            ringMod.nextGain (0.1f);
            ASSERT_GT (ringMod.depth.getCurrentValue(), 0.0f) << "sample " << i;
        }

        // The last step has to land on exactly zero, otherwise the gain would stay slightly below
        // 1 and the bypass would not be exact.
        EXPECT_EQ (ringMod.nextGain (0.1f), 1.0f);
        EXPECT_EQ (ringMod.depth.getCurrentValue(), 0.0f);
    }
}

// At about 73 Hz the sharpness is at its limit of 30, so the modulator gets very close to 0 and 1.
// With a depth of 0.85 the gain then runs from 1 - 0.85 = 0.15 up to 1.
TEST_F (DirtyRingModTest, FullDepthGainOpensAndClosesBetweenPointFifteenAndOne)
{
    ringMod.x = 1.0f;
    ringMod.y = 0.0f;
    ringMod.update();
    ringMod.reset();

    auto lowest = 1.0f;
    auto highest = 0.0f;

    for (int i = 0; i < 48000; ++i)
    {
        const auto gain = ringMod.nextGain (0.0f);
        lowest = std::min (lowest, gain);
        highest = std::max (highest, gain);
    }

    EXPECT_GE (lowest, 0.15f - 1.0e-6f);
    EXPECT_LE (highest, 1.0f);
    EXPECT_NEAR (lowest, 0.15f, 1.0e-4f);
    EXPECT_NEAR (highest, 1.0f, 1.0e-4f);
}

// The three points fit a note rising from 62 to 100 with y, played at a quarter of its pitch: y =
// 0.5 gives note 81, 880 Hz, so 220 Hz.
TEST_F (DirtyRingModTest, FrequencyWithoutInputSpansY)
{
    const std::pair<float, float> cases[] = { { 0.0f, 73.416f }, { 0.5f, midiToHz (81.0f) * 0.25f }, { 1.0f, 659.26f } };

    for (const auto& [y, expectedHz] : cases)
    {
        ringMod.y = y;
        ringMod.nextGain (0.0f);
        EXPECT_NEAR (ringMod.frequency, expectedHz, 0.01f) << "y " << y;
    }
}

TEST_F (DirtyRingModTest, PhaseLandingExactlyOnTwoPiWrapsToZero)
{
    ringMod.y = 0.3f;
    ringMod.nextGain (0.0f);
    const auto increment = ringMod.phaseIncrement;

    // Rounding can make start + increment miss twoPi by a float step, so start is nudged up, then
    // down, until the sum is exact. The wrap has to include equality, or the phase would rest on
    // twoPi for a sample.
    auto start = twoPi - increment;

    while (start + increment < twoPi)
        start = std::nextafter (start, twoPi);

    while (start + increment > twoPi)
        start = std::nextafter (start, 0.0f);

    ASSERT_EQ (start + increment, twoPi);

    ringMod.phase = start;
    ringMod.nextGain (0.0f);

    ASSERT_EQ (ringMod.phaseIncrement, increment);
    EXPECT_EQ (ringMod.phase, 0.0f);
}

TEST_F (DirtyRingModTest, PhaseStaysBelowTwoPi)
{
    const double rates[] = { 44100.0, 96000.0, 384000.0 };

    for (auto rate : rates)
    {
        ringMod.prepare (specAt (rate));

        for (int i = 0; i < 50000; ++i)
        {
            ringMod.y = (float) (i % 100) * 0.01f;
            ringMod.nextGain (4.0f * testSignal (i));
            ASSERT_GE (ringMod.phase, 0.0f);
            ASSERT_LT (ringMod.phase, twoPi) << "rate " << rate << ", sample " << i;
        }
    }
}

TEST_F (DirtyRingModTest, FrequencyClampAndSteepnessAt96kHz)
{
    // At Y = 1 the envelope drops out of the note, so the dry sample alone moves the frequency.
    struct Case
    {
        float mono;
        float expectedHz;
        float sineOfPhase;
        float expectedSteepness;
    };

    const Case cases[] = {
        { -3000.0f, 20.0f, 0.02f, 30.0f },       // unclamped steepness would be near 1450
        { 64000.0f, 16000.0f, 1.0f, 0.5604f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mono " << c.mono);

        ringMod.prepare (specAt (96000.0));
        ringMod.y = 1.0f;
        ringMod.phase = std::asin (c.sineOfPhase);
        ringMod.nextGain (c.mono);

        EXPECT_EQ (ringMod.frequency, c.expectedHz);
        EXPECT_NEAR (ringMod.phaseIncrement, c.expectedHz * twoPi / 96000.0f, 1.0e-6f);

        // Inverts modulator = 0.5 * (1 + tanh (steepness * sin (phase))), which needs the
        // modulator to be taken from the phase set above, before it advances. A sine of 0.02 keeps
        // the limited case at tanh (0.6); with a sine of 1, tanh (30) rounds to 1 and atanh would
        // be infinite.
        const auto steepness = std::atanh (2.0f * ringMod.modulator - 1.0f) / c.sineOfPhase;
        EXPECT_NEAR (steepness, c.expectedSteepness, 0.01f);
    }
}

TEST_F (DirtyRingModTest, ResetClearsPhaseAndEnvelope)
{
    ringMod.y = 0.0f;

    for (int i = 0; i < 4800; ++i)
        ringMod.nextGain (testSignal (i));

    ringMod.reset();
    EXPECT_EQ (ringMod.phase, 0.0f);

    // At y = 0 a leftover envelope would raise the note, so only an empty one gives exactly this
    // pitch.
    ringMod.nextGain (0.0f);
    EXPECT_EQ (ringMod.frequency, midiToHz (62.0f) * 0.25f);
}

// The block path skips the logarithm where the sharpness certainly reaches its limit of 30; at
// every frequency the modulator can take, at every chain rate, it must give the formula's value.
TEST (DirtyRingModSharpness, TheShortcutGivesTheFormulasValueAtEveryFrequency)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr std::uint32_t stride = 61;
#else
    constexpr std::uint32_t stride = 7;
#endif

    DirtyRingMod ringMod;
    std::uint32_t low, high;
    const auto lowest = 20.0f, highest = 16000.0f;
    std::memcpy (&low, &lowest, sizeof low);
    std::memcpy (&high, &highest, sizeof high);

    for (const auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        ringMod.prepare (specAt (rate));
        const auto sampleRate = (float) rate;
        juce::int64 differences = 0, limited = 0;

        // Bit patterns of positive floats sort like their values, so counting up the integer walks
        // up the frequencies. A stride of 7 tests about 11.6 million of them per rate.
        for (auto bits = low; bits <= high; bits += stride)
        {
            float f;
            std::memcpy (&f, &bits, sizeof f);
            const auto expected = std::min (30.0f, sampleRate * 0.25f * 1.5708f / (std::log10 (f) * f));
            const auto actual = ringMod.sharpnessAt (f);
            differences += std::memcmp (&expected, &actual, sizeof actual) == 0 ? 0 : 1;
            limited += expected == 30.0f ? 1 : 0;
        }

        EXPECT_EQ (differences, 0);

        // Over-sampled, most of the range is limited; at 22.05 kHz only its lowest part.
        EXPECT_GT (limited, 0);
    }
}
