/*
 * Drives one phaser through its setters, its per-sample step and its per-channel processing, and
 * checks internal state such as hold counters, LFO phase and stage cutoffs as well as the output.
 * The fixture prepares it at 48 kHz before each test, and tests that need other hold lengths
 * prepare it again. Within a sample, advance() runs once and comes before processSample(), because
 * it moves the LFO and sets the cutoff that both channels share. Expected values are literal
 * results of the control laws, or come from a second phaser or a pair of plain all-pass filters
 * run in step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/Phaser.h"

namespace
{
juce::dsp::ProcessSpec specAt (double sampleRate)
{
    return { sampleRate, 512, 2 };
}

// Stage 0 stands for both stages; the triangle sweep test asserts that stage 1 gets the same
// cutoff.
float cutoffOf (const Phaser& phaser)
{
    return phaser.stages[0].getCutoffFrequency();
}

class PhaserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        phaser.prepare (specAt (48000.0));
    }

    // Pins both random holds to fixed values until their next redraw.
    void holdAt (float r1, float r2)
    {
        phaser.hold1.setCurrentAndTargetValue (r1);
        phaser.hold2.setCurrentAndTargetValue (r2);
    }

    Phaser phaser;
    juce::Random noise { 1234 };
};
} // namespace

TEST_F (PhaserTest, AmountZeroPassesInputExactly)
{
    phaser.setAmount (0.0f);

    // At 48 kHz the holds are redrawn after 60000 and 30000 samples, so 100000 samples cross
    // redraws of both while X cycles through 0 to 0.999.
    for (int i = 0; i < 100000; ++i)
    {
        phaser.setX ((float) (i % 1000) * 0.001f);
        phaser.advance();

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto input = noise.nextFloat() * 2.0f - 1.0f;
            ASSERT_EQ (phaser.processSample (ch, input), input) << "sample " << i << ", channel " << ch;
        }
    }
}

TEST_F (PhaserTest, FeedbackAndMixFollowAmountAndX)
{
    // The rows follow feedback = 0.5 * amount * X. The wet mix is 0.8 * amount at X = 1, and at X
    // = 0 it drops to 0.67 of that: 0.8 * 0.67 = 0.536.
    struct Case
    {
        float amount;
        float x;
        float expectedFeedback;
        float expectedWetMix;
    };

    const Case cases[] = {
        { 1.0f, 1.0f, 0.5f, 0.8f },
        { 1.0f, 0.0f, 0.0f, 0.536f },
        { 0.5f, 1.0f, 0.25f, 0.4f },
        { 0.0f, 1.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount << ", x " << c.x);

        // Either order of the two setters must end in the same state.
        phaser.setAmount (0.3f);
        phaser.setX (c.x);
        phaser.setAmount (c.amount);
        EXPECT_FLOAT_EQ (phaser.feedback, c.expectedFeedback);
        EXPECT_FLOAT_EQ (phaser.wetMix, c.expectedWetMix);

        // Starts from an unrelated X, so the final setX() passes only if it recomputes both values
        // from the stored amount.
        phaser.setX (0.7f);
        phaser.setAmount (c.amount);
        phaser.setX (c.x);
        EXPECT_FLOAT_EQ (phaser.feedback, c.expectedFeedback);
        EXPECT_FLOAT_EQ (phaser.wetMix, c.expectedWetMix);
    }
}

TEST_F (PhaserTest, HoldPeriodsAreQuarterAndEighthOfTheLfoCycle)
{
    // The LFO runs at 0.2 Hz, so a cycle is 5 s, a quarter of it 1.25 s and an eighth 0.625 s:
    // 44100 * 1.25 = 55125 and 48000 * 0.625 = 30000.
    struct Case
    {
        double rate;
        int expectedPeriod1;
        int expectedPeriod2;
    };

    // 44100 / 1.6 = 27562.5 goes to the even neighbour.
    const Case cases[] = {
        { 44100.0, 55125, 27562 },
        { 48000.0, 60000, 30000 },
        { 96000.0, 120000, 60000 },
        { 88200.0, 110250, 55125 },
    };

    for (const auto& c : cases)
    {
        phaser.prepare (specAt (c.rate));
        EXPECT_EQ (phaser.holdPeriod1, c.expectedPeriod1) << "rate " << c.rate;
        EXPECT_EQ (phaser.holdPeriod2, c.expectedPeriod2) << "rate " << c.rate;
    }
}

TEST_F (PhaserTest, HoldsAreRedrawnEachPeriodAndGlideOverIt)
{
    // At this rate the first period is exactly twice the second, so after the 20000 advances below
    // both counters wrap on the same sample.
    phaser.prepare (specAt (8000.0));
    ASSERT_EQ (phaser.holdPeriod1, 10000);
    ASSERT_EQ (phaser.holdPeriod2, 5000);

    const auto initialTarget = phaser.hold1.getTargetValue();

    // Stops one advance short of the period, so the next single call is the one that must redraw.
    for (int i = 1; i < phaser.holdPeriod1; ++i)
        phaser.advance();

    EXPECT_EQ (phaser.hold1.getTargetValue(), initialTarget);
    phaser.advance();
    const auto firstTarget = phaser.hold1.getTargetValue();
    EXPECT_NE (firstTarget, initialTarget);
    EXPECT_GE (firstTarget, -1.0f);
    EXPECT_LT (firstTarget, 1.0f);

    for (int i = 1; i < phaser.holdPeriod1; ++i)
        phaser.advance();

    EXPECT_TRUE (phaser.hold1.isSmoothing());
    phaser.advance();

    // Arrived exactly as the next target is drawn.
    EXPECT_EQ (phaser.hold1.getCurrentValue(), firstTarget);
    EXPECT_NE (phaser.hold1.getTargetValue(), firstTarget);
    EXPECT_EQ (phaser.holdCounter1, 0);
    EXPECT_EQ (phaser.holdCounter2, 0);
}

TEST_F (PhaserTest, ResetRestartsHoldCountersAndClearsMemory)
{
    phaser.setAmount (1.0f);
    phaser.setX (1.0f);

    for (int i = 0; i < 1000; ++i)
    {
        phaser.advance();
        phaser.processSample (0, noise.nextFloat() - 0.5f);
        phaser.processSample (1, noise.nextFloat() - 0.5f);
    }

    const auto lfoPhase = phaser.lfoPhase;
    ASSERT_GT (lfoPhase, 0.0f);

    phaser.reset();

    EXPECT_EQ (phaser.holdCounter1, 0);
    EXPECT_EQ (phaser.holdCounter2, 0);
    EXPECT_FALSE (phaser.hold1.isSmoothing());
    EXPECT_FALSE (phaser.hold2.isSmoothing());

    for (auto memory : phaser.lastOutput)
        EXPECT_EQ (memory, 0.0f);

    phaser.advance();
    // Silence in gives exact zero only if the stage states were cleared too, which the lastOutput
    // check cannot show.
    EXPECT_EQ (phaser.processSample (0, 0.0f), 0.0f);
    EXPECT_EQ (phaser.processSample (1, 0.0f), 0.0f);

    // Exact equality holds because the single advance() since reset() performs this same float
    // addition, with no wrap in between.
    EXPECT_EQ (phaser.lfoPhase, lfoPhase + phaser.lfoIncrement);
}

TEST_F (PhaserTest, LfoPhaseRunsOnAcrossResetAndPrepare)
{
    for (int i = 0; i < 5000; ++i)
        phaser.advance();

    const auto lfoPhase = phaser.lfoPhase;
    ASSERT_GT (lfoPhase, 0.0f);

    phaser.reset();
    EXPECT_EQ (phaser.lfoPhase, lfoPhase);

    phaser.prepare (specAt (96000.0));
    EXPECT_EQ (phaser.lfoPhase, lfoPhase);
    EXPECT_FLOAT_EQ (phaser.lfoIncrement, 0.2f / 96000.0f);
}

TEST_F (PhaserTest, PlainTriangleSweepsFiveSecondsPerCycleAtXZero)
{
    phaser.setX (0.0f);
    // Phase 0 is the bottom of the triangle, so the peak is due at phase 0.5, which is 2.5 s *
    // 48000 = 120000 samples later.
    phaser.lfoPhase = 0.0f;

    int peakSample = 0;
    auto peakHz = 0.0f;
    auto lowestHz = 2000.0f;

    for (int i = 0; i < 5 * 48000; ++i)
    {
        phaser.advance();
        const auto cutoff = cutoffOf (phaser);
        ASSERT_EQ (phaser.stages[1].getCutoffFrequency(), cutoff);

        if (cutoff > peakHz)
        {
            peakHz = cutoff;
            peakSample = i;
        }

        lowestHz = std::min (lowestHz, cutoff);
    }

    // The top of the sweep comes half a cycle (2.5 s) after its bottom.
    EXPECT_NEAR (peakSample, 120000, 500);
    EXPECT_NEAR (peakHz, 1479.98f, 1.0f);
    EXPECT_NEAR (lowestHz, 65.406f, 0.01f);
    // Adding 240000 rounded increments may end just before or just after the wrap, so the distance
    // to the nearer side is measured.
    EXPECT_LT (std::min (phaser.lfoPhase, 1.0f - phaser.lfoPhase), 0.01f);
}

TEST_F (PhaserTest, XBlendsTriangleWithRandomHolds)
{
    // A triangle t of -1 at phase 0, 0 at 0.25 and 1 at 0.5 gives lfo = (1 - h) * t + h * ((1 - h)
    // * r1 + h * r2). Third row: h = 0.5, t = 1, the holds mix to 0.4, and 0.5 + 0.2 = 0.7.
    struct Case
    {
        float x;
        float lfoPhase;
        float r1;
        float r2;
        float expectedLfo;
    };

    // h = X^2 / 2 moves the sweep from the triangle toward the holds, and weights the second hold by h.
    const Case cases[] = {
        { 1.0f, 0.0f, -1.0f, -1.0f, -1.0f },
        { 1.0f, 0.25f, 1.0f, 1.0f, 0.5f },
        { 1.0f, 0.5f, 0.6f, 0.2f, 0.7f },
        { 1.0f, 0.0f, 0.6f, 0.2f, -0.3f },
        { 0.5f, 0.0f, 1.0f, 1.0f, -0.75f },
        { 0.5f, 0.25f, 1.0f, -1.0f, 0.09375f },
        { 0.5f, 0.25f, -1.0f, 1.0f, -0.09375f },
    };

    for (const auto& c : cases)
    {
        phaser.setX (c.x);
        phaser.lfoPhase = c.lfoPhase;
        holdAt (c.r1, c.r2);
        // The cutoff must come from the phase as set above. Stepping the phase first would shift
        // it by 1.3e-5 to 2.3e-5 of its value, more than the tolerance.
        phaser.advance();

        const auto expectedHz = midiToHz (63.0f + 27.0f * c.expectedLfo);
        EXPECT_NEAR (cutoffOf (phaser), expectedHz, expectedHz * 1.0e-5f)
            << "x " << c.x << ", phase " << c.lfoPhase << ", holds " << c.r1 << " " << c.r2;
    }
}

TEST_F (PhaserTest, RandomHoldsHaveNoInfluenceAtXZero)
{
    Phaser other;
    other.prepare (specAt (48000.0));

    phaser.setX (0.0f);
    other.setX (0.0f);
    holdAt (0.9f, -0.9f);
    other.hold1.setCurrentAndTargetValue (-0.4f);
    other.hold2.setCurrentAndTargetValue (0.7f);

    // Several redraws of both holds.
    for (int i = 0; i < 200000; ++i)
    {
        phaser.advance();
        other.advance();
        ASSERT_EQ (cutoffOf (phaser), cutoffOf (other)) << "sample " << i;
    }

    // Confirms that the two phasers really held different random values, so the equal cutoffs did
    // not come from equal draws.
    EXPECT_NE (phaser.hold1.getCurrentValue(), other.hold1.getCurrentValue());

    phaser.setX (1.0f);
    other.setX (1.0f);
    phaser.advance();
    other.advance();
    EXPECT_NE (cutoffOf (phaser), cutoffOf (other));
}

TEST_F (PhaserTest, CutoffStaysWithinTheNoteRangeOverALongRun)
{
    // These are the ends of 63 + 27 * lfo at lfo = -1 and 1. The loop compares without tolerance,
    // so the blend may not overshoot even by rounding.
    const auto lowest = midiToHz (36.0f);
    const auto highest = midiToHz (90.0f);
    ASSERT_NEAR (lowest, 65.41f, 0.01f);
    ASSERT_NEAR (highest, 1479.98f, 0.01f);

    phaser.prepare (specAt (16000.0));
    const float xs[] = { 0.0f, 0.5f, 1.0f };

    for (auto x : xs)
    {
        phaser.setX (x);
        auto seenLow = highest;
        auto seenHigh = lowest;

        // Twelve LFO cycles, many redraws of both holds.
        for (int i = 0; i < 12 * 5 * 16000; ++i)
        {
            phaser.advance();
            const auto cutoff = cutoffOf (phaser);
            ASSERT_GE (cutoff, lowest) << "x " << x << ", sample " << i;
            ASSERT_LE (cutoff, highest) << "x " << x << ", sample " << i;
            seenLow = std::min (seenLow, cutoff);
            seenHigh = std::max (seenHigh, cutoff);
        }

        // The holds bend the sweep but never stop it.
        EXPECT_GT (seenHigh / seenLow, 2.0f) << "x " << x;
    }
}

TEST_F (PhaserTest, MatchesTwoAllPassStagesWithOneSampleFeedback)
{
    juce::dsp::FirstOrderTPTFilter<float> first, second;

    for (auto* filter : { &first, &second })
    {
        filter->setType (juce::dsp::FirstOrderTPTFilterType::allpass);
        filter->prepare ({ 48000.0, 512, 1 });
    }

    phaser.setAmount (1.0f);
    phaser.setX (1.0f);
    auto memory = 0.0f;

    for (int i = 0; i < 20000; ++i)
    {
        phaser.advance();
        first.setCutoffFrequency (cutoffOf (phaser));
        second.setCutoffFrequency (cutoffOf (phaser));

        const auto input = noise.nextFloat() - 0.5f;
        // Feedback is the wet signal of the previous sample, taken before the dry mix. The 0.5 and
        // 0.8 are the feedback and wet mix at full amount and X.
        const auto v = second.processSample (0, first.processSample (0, input + 0.5f * memory));
        memory = v;
        const auto expected = input + 0.8f * (v - input);

        ASSERT_FLOAT_EQ (phaser.processSample (0, input), expected) << "sample " << i;

        // The right channel hears nothing of the left one.
        ASSERT_EQ (phaser.processSample (1, 0.0f), 0.0f) << "sample " << i;
    }
}

TEST_F (PhaserTest, SnapToZeroFlushesTinyStageStates)
{
    phaser.setAmount (1.0f);
    phaser.setX (1.0f);
    phaser.advance();
    // An input this small leaves stage states far below JUCE's flush threshold, yet still nonzero.
    phaser.processSample (0, 1.0e-12f);
    phaser.processSample (1, 1.0e-12f);

    phaser.snapToZero();
    EXPECT_NE (phaser.lastOutput[0], 0.0f);
    EXPECT_NE (phaser.lastOutput[1], 0.0f);

    // Only the feedback memory remains, so without feedback a silent input now gives exact silence.
    phaser.setX (0.0f);
    phaser.advance();
    EXPECT_EQ (phaser.processSample (0, 0.0f), 0.0f);
    EXPECT_EQ (phaser.processSample (1, 0.0f), 0.0f);
}
