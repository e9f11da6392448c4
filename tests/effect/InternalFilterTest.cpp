/*
 * Checks a filter whose cutoff follows two pad controls and the level of the dry signal. The order
 * of calls is prepare, then setControls, then for each sample one updateCutoff with the mono dry
 * level, shared by the channels, followed by processSample per channel. Blaster runs a
 * state-variable low-pass minus high-pass behind a one-pole input filter, while Nuke runs a
 * four-stage ladder that feeds back its last output. The tests read coefficients and state
 * straight from the members and compare responses with formulas or with a second instance.
 */
#include <gtest/gtest.h>

#include "effect/InternalFilter.h"

#include <cmath>
#include <vector>

namespace
{
using DriveMode::blaster, DriveMode::crusher, DriveMode::nuke;

void prepareAt (InternalFilter& filter, double sampleRate)
{
    // The channel count also sets the length of lastOutput, which holds one value per channel.
    filter.prepare ({ sampleRate, 512, 2 });
}

// The note law written out in double precision, independent of the filter's float code.
double noteToHz (double note)
{
    // Twelve notes double the frequency: note 132 is 8.1758 * 2^11 = 16744.04 Hz, and note 38 is
    // about 73.4 Hz.
    return 8.1758 * std::pow (2.0, note / 12.0);
}

// Holds the controls and the dry level steady long enough for the 1 ms attack to settle.
void settle (InternalFilter& filter, float shapedX, float y, float mono, int samples = 4800)
{
    // The default of 4800 samples is 100 ms at 48 kHz, a hundred attack times. Passing 1 gives a
    // single update, enough where the level is silent or does not reach the note.
    filter.setControls (shapedX, y);

    for (int i = 0; i < samples; ++i)
        filter.updateCutoff (mono);
}

void expectLadderCutoffsEqual (const InternalFilter& filter, float expected)
{
    // Exact equality, because the stages must share one and the same float.
    for (auto* stage : filter.ladder)
        EXPECT_EQ (stage->getCutoffFrequency(), expected);
}

// Deterministic white noise in -amplitude..amplitude.
struct Noise
{
    explicit Noise (float amplitudeToUse) : amplitude (amplitudeToUse) {}

    float next() { return amplitude * (2.0f * random.nextFloat() - 1.0f); }

    float amplitude;
    // The fixed seed means that two Noise objects start on the same sequence, differing only in
    // scale. Being reachable from outside, the generator can be rewound to replay a passage.
    juce::Random random { 1234 };
};
} // namespace

TEST (InternalFilterConstruction, StartsWithFourLowPassLadderStagesAndTheListedDefaults)
{
    InternalFilter filter;

    // An assertion, since the loop over the stages would pass without checking anything if the
    // ladder were empty.
    ASSERT_EQ (filter.ladder.size(), 4);

    for (auto* stage : filter.ladder)
        EXPECT_EQ (stage->getType(), juce::dsp::FirstOrderTPTFilterType::lowpass);

    EXPECT_EQ (filter.inputFilter.getType(), juce::dsp::FirstOrderTPTFilterType::lowpass);
    EXPECT_EQ (filter.lowPass.getType(), juce::dsp::StateVariableTPTFilterType::lowpass);
    EXPECT_EQ (filter.highPass.getType(), juce::dsp::StateVariableTPTFilterType::highpass);
    // Read before prepare, so these are the constructor's values; the limit of 18000 Hz holds
    // until a sample rate can lower it.
    EXPECT_EQ (filter.driveMode, 0);
    EXPECT_EQ (filter.ladderFeedback, 0.0f);
    EXPECT_EQ (filter.cutoffLimit, 18000.0f);

    prepareAt (filter, 96000.0);
    EXPECT_EQ (filter.lastOutput, std::vector<float> (2, 0.0f));
}

TEST (InternalFilterControlLaw, CutoffResonanceAndFeedbackFollowPadAndLevel)
{
    // The table holds s, the already shaped X, because that is what setControls takes. Resonance
    // is 0.707 + 2.5 d^2 and feedback is -2 d. For s = 1, Y = 0.5 and full level the note is 38 +
    // 31 + 24 = 93, and d = 0.75 gives a feedback of -1.5.
    struct Case
    {
        const char* name;
        float shapedX, y, mono;
        double note, resonance;
        float feedback;
    };

    // Expected note = 132 + s * (38 + 62 Y + 48 (1 - Y) level - 132); d = s (1 - Y^2).
    const Case cases[] = {
        { "X = 0, Y = 0, silent", 0.0f, 0.0f, 0.0f, 132.0, 0.707, 0.0f },
        { "X = 0, Y = 0.5, steady level", 0.0f, 0.5f, 0.8f, 132.0, 0.707, 0.0f },
        { "X = 0, Y = 1, full negative level", 0.0f, 1.0f, -1.0f, 132.0, 0.707, 0.0f },
        { "X = 1, Y = 0, silent", 1.0f, 0.0f, 0.0f, 38.0, 3.207, -2.0f },
        { "X = 1, Y = 1, silent", 1.0f, 1.0f, 0.0f, 100.0, 0.707, 0.0f },
        { "X = 1, Y = 0, full level adds 48 semitones", 1.0f, 0.0f, 1.0f, 86.0, 3.207, -2.0f },
        { "X = 1, Y = 1, level adds nothing", 1.0f, 1.0f, 1.0f, 100.0, 0.707, 0.0f },
        { "X = 1, Y = 0.5, full level", 1.0f, 0.5f, 1.0f, 93.0, 0.707 + 2.5 * 0.75 * 0.75, -1.5f },
        { "X = 0.5 (s = 0.75), Y = 0, silent", 0.75f, 0.0f, 0.0f, 61.5, 0.707 + 2.5 * 0.75 * 0.75, -1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A new filter for each case, since the level follower's slow release would carry a loud
        // case into the next one.
        InternalFilter filter;
        prepareAt (filter, 48000.0);
        settle (filter, c.shapedX, c.y, c.mono);

        // The signed dry level shifts the result by up to 1.5 Hz, added in hertz after the
        // conversion from notes.
        const auto expectedCutoff = noteToHz (c.note) + 1.5 * c.mono;
        const auto cutoff = filter.ladder[0]->getCutoffFrequency();

        // The tolerance is relative, because the float cutoff loses precision in proportion to its
        // size: about 0.17 Hz at 16744 Hz.
        EXPECT_NEAR (cutoff, expectedCutoff, expectedCutoff * 1.0e-5);
        expectLadderCutoffsEqual (filter, cutoff);
        // Halving and doubling a float are exact, so these relations can be tested without
        // tolerance. At 73.4 Hz the input filter sits at 146.8 Hz; at 16744 Hz doubling would pass
        // the limit and is capped.
        EXPECT_EQ (filter.lowPass.getCutoffFrequency(), cutoff / 2.0f);
        EXPECT_EQ (filter.highPass.getCutoffFrequency(), cutoff / 2.0f);
        EXPECT_EQ (filter.inputFilter.getCutoffFrequency(), juce::jmin (2.0f * cutoff, filter.cutoffLimit));

        EXPECT_NEAR (filter.lowPass.getResonance(), c.resonance, 1.0e-6);
        EXPECT_EQ (filter.highPass.getResonance(), filter.lowPass.getResonance());
        EXPECT_FLOAT_EQ (filter.ladderFeedback, c.feedback);
    }
}

TEST (InternalFilterControlLaw, CutoffLimitFollowsTheChainRate)
{
    // The limit is the smaller of 18000 Hz and 0.48 times the rate. The two meet at 37500 Hz,
    // which is why that rate is in the table.
    struct Case
    {
        double sampleRate;
        float limit;
    };

    const Case cases[] = { { 22050.0, 10584.0f }, { 32000.0, 15360.0f }, { 37500.0, 18000.0f },
                           { 44100.0, 18000.0f }, { 384000.0, 18000.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);

        InternalFilter filter;
        prepareAt (filter, c.sampleRate);
        EXPECT_EQ (filter.cutoffLimit, c.limit);

        // X = 0 asks for 16744 Hz; a full positive level asks 1.5 Hz more.
        settle (filter, 0.0f, 0.0f, 1.0f, 1);

        const auto expected = juce::jmin (c.limit, 16744.04f + 1.5f);
        EXPECT_NEAR (filter.ladder[0]->getCutoffFrequency(), expected, 0.02f);
        EXPECT_LE (filter.ladder[0]->getCutoffFrequency(), c.limit);
        // Twice the cutoff is about 33491 Hz, above each limit in the table, so the input filter
        // has to sit exactly on the cap.
        EXPECT_EQ (filter.inputFilter.getCutoffFrequency(), c.limit);
        EXPECT_LE (filter.lowPass.getCutoffFrequency(), c.limit / 2.0f);
    }
}

TEST (InternalFilterControlLaw, LoudInputActsLikeFullScaleForLevelAndWobble)
{
    // Bursts of alternating sign well above full scale, then silence, against the same bursts at 1.
    const auto burst = [] (int i, float peak) { return i < 2000 ? ((i / 50) % 2 == 0 ? peak : -peak) : 0.0f; };

    // Pairs of s and Y. With s = 0 the note is fixed and only the 1.5 Hz wobble remains; s = 1, Y
    // = 0 gives the level its full 48 semitones; the third pair mixes both.
    const std::pair<float, float> controlSettings[] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.6f, 0.3f } };

    for (const auto& controls : controlSettings)
    {
        SCOPED_TRACE (testing::Message() << "s = " << controls.first << ", Y = " << controls.second);

        InternalFilter loud, fullScale;
        prepareAt (loud, 48000.0);
        prepareAt (fullScale, 48000.0);
        loud.setControls (controls.first, controls.second);
        fullScale.setControls (controls.first, controls.second);

        for (int i = 0; i < 6000; ++i)
        {
            loud.updateCutoff (burst (i, 7.5f));
            fullScale.updateCutoff (burst (i, 1.0f));

            // Compared through the silence as well: a follower fed the unclamped 7.5 would release
            // from a higher level and keep the cutoffs apart long after the burst.
            ASSERT_EQ (loud.ladder[0]->getCutoffFrequency(), fullScale.ladder[0]->getCutoffFrequency()) << "sample " << i;
            ASSERT_EQ (loud.inputFilter.getCutoffFrequency(), fullScale.inputFilter.getCutoffFrequency());
        }
    }

    InternalFilter filter;
    prepareAt (filter, 48000.0);
    // At s = 0 the level cannot move the note, so one update shows the wobble alone: 40 acts as 1
    // and adds 1.5 Hz, not 60. The wobble has no memory, so the next single update already shows
    // the opposite sign.
    settle (filter, 0.0f, 0.5f, 40.0f, 1);
    EXPECT_NEAR (filter.ladder[0]->getCutoffFrequency(), 16744.04f + 1.5f, 0.02f);
    settle (filter, 0.0f, 0.5f, -40.0f, 1);
    EXPECT_NEAR (filter.ladder[0]->getCutoffFrequency(), 16744.04f - 1.5f, 0.02f);
}

TEST (InternalFilterControlLaw, LevelFollowerReleasesOverHalfASecond)
{
    // At X = 1, Y = 0 the level moves the note from 38 up to 86; JUCE's 500 ms release is a decay with
    // a time constant of 500 ms / 2 pi.
    InternalFilter filter;
    prepareAt (filter, 48000.0);
    settle (filter, 1.0f, 0.0f, 1.0f);
    EXPECT_NEAR (filter.ladder[0]->getCutoffFrequency(), noteToHz (86.0) + 1.5, 0.02);

    // 2400 samples are 50 ms, after which the level is exp(-0.628), about 0.53, and the note about
    // 63.6. The wobble term is gone because the dry input is now 0.
    settle (filter, 1.0f, 0.0f, 0.0f, 2400);
    const auto level = std::exp (-juce::MathConstants<double>::twoPi * 2400.0 / 48000.0 / 0.5);
    const auto expected = noteToHz (38.0 + 48.0 * level);
    EXPECT_NEAR (filter.ladder[0]->getCutoffFrequency(), expected, expected * 1.0e-3);

    // Two more seconds are four times the release setting, which leaves practically nothing of the
    // level.
    settle (filter, 1.0f, 0.0f, 0.0f, 96000);
    EXPECT_NEAR (filter.ladder[0]->getCutoffFrequency(), noteToHz (38.0), 0.01);
}

TEST (InternalFilterResponse, DcGainOfEachForm)
{
    // With feedback -2 d the loop settles at input / (1 + 2 d), so d = 0.75 gives 1 / 2.5.
    struct Case
    {
        const char* name;
        int mode;
        float shapedX, y;
        float dcGain;
    };

    // The ladder's negative feedback of -2 divides DC by 1 + 2; the state-variable difference passes DC.
    const Case cases[] = {
        { "Nuke, full feedback", nuke, 1.0f, 0.0f, 1.0f / 3.0f },
        { "Nuke, half feedback", nuke, 0.75f, 0.0f, 1.0f / 2.5f },
        { "Nuke, no feedback", nuke, 1.0f, 1.0f, 1.0f },
        { "Blaster, resonant", blaster, 1.0f, 0.0f, 1.0f },
        { "Crusher, open", crusher, 0.0f, 0.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        InternalFilter filter;
        prepareAt (filter, 48000.0);
        filter.driveMode = c.mode;
        filter.setControls (c.shapedX, c.y);

        float left = 0.0f, right = 0.0f;

        // One second is ample: the slowest case, the resonance near 36.7 Hz, dies away with a time
        // constant of about 28 ms.
        for (int i = 0; i < 48000; ++i)
        {
            // A silent dry level keeps the cutoff still, so the output can settle to a constant.
            // The channels get different values and signs, which would expose shared state.
            filter.updateCutoff (0.0f);
            left = filter.processSample (0, 0.25f);
            right = filter.processSample (1, -0.5f);
        }

        EXPECT_NEAR (left, 0.25f * c.dcGain, 1.0e-4f);
        EXPECT_NEAR (right, -0.5f * c.dcGain, 1.0e-4f);
    }
}

TEST (InternalFilterResponse, BlasterPeaksAtHalfTheCutoff)
{
    // X = 1, Y = 0: low-pass minus high-pass at 36.7 Hz with Q 3.207 peaks at about 2Q, behind the
    // one-pole at twice that cutoff (0.97 there). A sum instead of a difference would notch it out.
    InternalFilter filter;
    prepareAt (filter, 48000.0);
    filter.driveMode = blaster;
    settle (filter, 1.0f, 0.0f, 0.0f, 1);

    // Taken from the filter instead of the note law, so the test tone sits exactly on the
    // resonance.
    const auto frequency = (double) filter.lowPass.getCutoffFrequency();
    // Half the cutoff over twice the cutoff is 0.25, so the one-pole contributes 1 / sqrt(1.0625)
    // = 0.97 and the expected gain is about 6.22.
    const auto ratio = frequency / filter.inputFilter.getCutoffFrequency();
    const auto expectedGain = 2.0 * 3.207 / std::sqrt (1.0 + ratio * ratio);

    float peak = 0.0f;

    for (int i = 0; i < 96000; ++i)
    {
        filter.updateCutoff (0.0f);
        const auto input = 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 48000.0);
        const auto output = filter.processSample (0, input);

        // The first second is left out so that the onset transient of the resonance does not count
        // towards the peak.
        if (i >= 48000)
            peak = juce::jmax (peak, std::abs (output));
    }

    EXPECT_NEAR (peak / 0.1, expectedGain, expectedGain * 0.02);
}

TEST (InternalFilterResponse, NukeFeedbackActsOneSampleLate)
{
    // Two ladders at the same cutoff, one with full feedback: the first impulse sample must agree, the
    // second must differ by the feedback times the first output passed through the four stages, whose
    // first impulse sample is that same output. At X = 0 the stages are open enough to measure it.
    InternalFilter withFeedback, withoutFeedback;

    for (auto* filter : { &withFeedback, &withoutFeedback })
    {
        prepareAt (*filter, 48000.0);
        filter->driveMode = nuke;
        filter->setControls (0.0f, 0.0f);
    }

    // Indexed by filter first, with feedback then without, and by sample second.
    float outputs[2][2] {};

    for (int i = 0; i < 2; ++i)
    {
        withFeedback.updateCutoff (0.0f);
        withoutFeedback.updateCutoff (0.0f);
        // At X = 0 the control law gives no feedback, so it is forced here. Writing it after
        // updateCutoff makes sure processSample sees this value.
        withFeedback.ladderFeedback = -2.0f;

        const auto input = i == 0 ? 1.0f : 0.0f;
        outputs[0][i] = withFeedback.processSample (0, input);
        outputs[1][i] = withoutFeedback.processSample (0, input);
    }

    // The gain of a one-pole low-pass on its first sample. Near 16744 Hz g is about 1.95, so a
    // stage passes 0.66 and four pass about 0.19, which makes the difference expected below about
    // -0.072.
    const auto g = (float) std::tan (juce::MathConstants<double>::pi * withFeedback.ladder[0]->getCutoffFrequency() / 48000.0);
    const auto stageGain = g / (1.0f + g);
    const auto first = stageGain * stageGain * stageGain * stageGain;

    EXPECT_FLOAT_EQ (outputs[0][0], first);
    // The stored output is still zero at the first sample, so the feedback contributes nothing and
    // the two ladders agree exactly.
    EXPECT_EQ (outputs[0][0], outputs[1][0]);
    EXPECT_NEAR (outputs[0][1] - outputs[1][1], -2.0f * first * first, 1.0e-5f);
    EXPECT_EQ (withFeedback.lastOutput[0], outputs[0][1]);
}

TEST (InternalFilterModes, ResetOnEveryModeSwitchStartsLikeAFreshFilter)
{
    InternalFilter filter;
    prepareAt (filter, 96000.0);
    Noise input (0.8f), dry (1.0f);

    // Draws one dry value and two input values per sample. Keeping left and right in separate
    // statements fixes the order of the draws, which a replay depends on.
    const auto run = [&] (InternalFilter& f, int samples, std::vector<float>* out)
    {
        for (int i = 0; i < samples; ++i)
        {
            f.setControls (0.9f, 0.2f);
            f.updateCutoff (dry.next());
            const auto l = f.processSample (0, input.next());
            const auto r = f.processSample (1, input.next());

            if (out != nullptr)
            {
                out->push_back (l);
                out->push_back (r);
            }
        }
    };

    filter.driveMode = nuke;
    // The output is discarded; this run only fills the filter states, the ladder memory and the
    // level follower, so that the first reset has something to clear.
    run (filter, 3000, nullptr);

    // Enters Nuke from both Blaster and Crusher and also leaves it, so ladder memory from an
    // earlier Nuke run would be noticed.
    for (const auto mode : { blaster, nuke, crusher, nuke })
    {
        SCOPED_TRACE (mode);

        filter.driveMode = mode;
        filter.reset();
        EXPECT_EQ (filter.lastOutput, std::vector<float> (2, 0.0f));

        InternalFilter fresh;
        prepareAt (fresh, 96000.0);
        fresh.driveMode = mode;

        // Both seeds are taken before the run and restored afterwards, so the fresh filter hears
        // exactly the same noise.
        const auto seed = input.random.getSeed();
        const auto drySeed = dry.random.getSeed();
        std::vector<float> switched, reference;
        run (filter, 3000, &switched);
        input.random.setSeed (seed);
        dry.random.setSeed (drySeed);
        run (fresh, 3000, &reference);

        // Exact equality also covers the level follower: a leftover level would shift the cutoff
        // and with it the output.
        EXPECT_EQ (switched, reference);
    }
}

TEST (InternalFilterModes, InactiveFormKeepsItsStateUntilReset)
{
    // With the dry level held at 0 the coefficients stay fixed, so a Blaster run interrupted by Nuke
    // must carry on exactly where it stopped.
    InternalFilter interrupted, uninterrupted;

    for (auto* filter : { &interrupted, &uninterrupted })
    {
        prepareAt (*filter, 48000.0);
        filter->driveMode = blaster;
        filter->setControls (1.0f, 0.0f);
    }

    // The input steps from 0.5 to -0.25 at index 500, so the filter is still holding a signal when
    // the mode changes.
    const auto step = [] (InternalFilter& f, int i) { f.updateCutoff (0.0f); return f.processSample (0, i < 500 ? 0.5f : -0.25f); };

    for (int i = 0; i < 1000; ++i)
    {
        step (interrupted, i);
        step (uninterrupted, i);
    }

    interrupted.driveMode = nuke;

    // Index 0 keeps the input at 0.5, which charges the ladder. The other filter is not advanced,
    // so the two must still match when Blaster resumes.
    for (int i = 0; i < 700; ++i)
        step (interrupted, 0);

    const auto ladderMemory = interrupted.lastOutput[0];
    EXPECT_NE (ladderMemory, 0.0f);

    interrupted.driveMode = blaster;

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (step (interrupted, 1000 + i), step (uninterrupted, 1000 + i)) << "sample " << i;

    // Blaster must not write the ladder memory, which still holds Nuke's last output.
    EXPECT_EQ (interrupted.lastOutput[0], ladderMemory);
}

TEST (InternalFilterModes, SnapToZeroFlushesFilterStatesButNotLadderMemory)
{
    // A tiny impulse leaves every state far below 1e-8; after the flush silence must give exact zeros.
    for (const auto mode : { blaster, nuke })
    {
        SCOPED_TRACE (mode);

        InternalFilter filter;
        prepareAt (filter, 48000.0);
        filter.driveMode = mode;
        filter.setControls (0.0f, 1.0f);

        // Also puts a tiny level into the follower, whose state is part of the flush.
        filter.updateCutoff (1.0e-10f);
        filter.processSample (0, 1.0e-10f);
        filter.processSample (1, -1.0e-10f);

        filter.updateCutoff (0.0f);
        // Shows that the states still hold something before the flush; otherwise the zeros checked
        // afterwards would prove nothing.
        EXPECT_NE (filter.processSample (0, 0.0f), 0.0f);

        const auto ladderMemory = filter.lastOutput;
        filter.snapToZero();
        EXPECT_EQ (filter.lastOutput, ladderMemory);

        // X = 0 means no ladder feedback, so the kept memory cannot leak into the output.
        filter.updateCutoff (0.0f);
        EXPECT_EQ (filter.processSample (0, 0.0f), 0.0f);
        EXPECT_EQ (filter.processSample (1, 0.0f), 0.0f);
        // Asks the follower directly, because a remaining level this small would not be visible in
        // the cutoff.
        EXPECT_EQ (filter.envelope.processSample (0, 0.0f), 0.0f);
    }
}

// The parameter is the sample rate, so each rate runs and reports as its own test.
class InternalFilterStability : public testing::TestWithParam<double>
{
};

TEST_P (InternalFilterStability, StaysFiniteAndBoundedWithExtremeControls)
{
    const auto sampleRate = GetParam();
    const auto nyquist = (float) (sampleRate / 2.0);
    const auto samples = (int) (sampleRate / 2.0);

    struct Controls
    {
        const char* name;
        float shapedX, y;
        bool automate;
    };

    const Controls controls[] = { { "X = 0, Y = 0", 0.0f, 0.0f, false }, { "X = 1, Y = 0", 1.0f, 0.0f, false },
                                  { "X = 1, Y = 1", 1.0f, 1.0f, false }, { "X = 0.5, Y = 0", 0.75f, 0.0f, false },
                                  { "random per-sample automation", 0.0f, 0.0f, true } };

    for (const auto mode : { blaster, nuke })
    {
        for (const auto& c : controls)
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", " << c.name);

            InternalFilter filter;
            prepareAt (filter, sampleRate);
            filter.driveMode = mode;

            // The dry level reaches three times full scale, beyond the range in which the level
            // and wobble act.
            Noise input (1.0f), dry (3.0f);
            juce::Random automation (99);
            float peak = 0.0f, tail = 0.0f;

            // Half a second of noise followed by half a second of silence.
            for (int i = 0; i < 2 * samples; ++i)
            {
                const auto loud = i < samples;

                if (c.automate)
                    filter.setControls (automation.nextFloat(), automation.nextFloat());
                else
                    filter.setControls (c.shapedX, c.y);

                filter.updateCutoff (loud ? dry.next() : 0.0f);

                ASSERT_LE (filter.ladder[0]->getCutoffFrequency(), filter.cutoffLimit);
                // The one-pole's tan(pi * f / rate) grows without bound towards Nyquist, so the
                // doubled cutoff has to stay strictly below it.
                ASSERT_LT (filter.inputFilter.getCutoffFrequency(), nyquist);
                ASSERT_GT (filter.ladder[0]->getCutoffFrequency(), 0.0f);

                const auto left = filter.processSample (0, loud ? input.next() : 0.0f);
                const auto right = filter.processSample (1, loud ? input.next() : 0.0f);

                ASSERT_TRUE (std::isfinite (left) && std::isfinite (right)) << "sample " << i;
                peak = juce::jmax (peak, std::abs (left), std::abs (right));

                // Only the last 100 samples count as tail, which leaves the resonance nearly the
                // whole silent half to decay.
                if (i >= 2 * samples - 100)
                    tail = juce::jmax (tail, std::abs (left), std::abs (right));
            }

            // Resonance alone gives a gain of about 2 * 3.207 = 6.4, so this leaves less than a
            // factor 2 above it for noise and jumping coefficients.
            EXPECT_LT (peak, 12.0f);
            EXPECT_LT (tail, 1.0e-3f) << "still ringing half a second after the input stopped";
        }
    }
}

// The low rates bring in the 0.48 limit and the higher ones the fixed 18 kHz. Names go through int
// because test names may hold only letters, digits and underscores, and a printed double contains
// a dot.
INSTANTIATE_TEST_SUITE_P (InternalFilterRates,
                          InternalFilterStability,
                          testing::Values (22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0),
                          [] (const testing::TestParamInfo<double>& rate) { return std::to_string ((int) rate.param) + "Hz"; });
