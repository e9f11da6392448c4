/*
 * Feeds synthetic signals to a loudness meter and compares its readings and internal state with
 * values worked out here. In most tests a meter is prepared, a feeder hands it sine blocks up to
 * an absolute sample count, and the smoothed level is checked against the sine's RMS times the
 * expected filter gain. The expected model is a set of 2.0 s windows starting 1.9 s apart, where a
 * finished window moves the reading three quarters of the way to its own value. The freeze and
 * reset tests compare state snapshots of two meters instead, which works because both receive
 * identical blocks.
 */
#include <gtest/gtest.h>

#include "processor/LoudnessMeter.h"

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Serves both as the maximum block size given to prepare and as the default feeding size, so a
    // default feed never exceeds what the meter was prepared for.
    constexpr int hostBlockSize = 512;

    juce::dsp::ProcessSpec specAt (double sampleRate, int numChannels = 2)
    {
        return { sampleRate, (juce::uint32) hostBlockSize, (juce::uint32) numChannels };
    }

    // Evaluates the biquad's transfer function on the unit circle. JUCE keeps five coefficients,
    // b0, b1, b2, a1 and a2, already divided by a0, which is why the denominator starts with a
    // plain 1.0.
    std::complex<double> responseAt (const juce::IIRCoefficients& c, double frequency, double sampleRate)
    {
        const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
        const auto z2 = z1 * z1;
        const auto* k = c.coefficients;
        return ((double) k[0] + (double) k[1] * z1 + (double) k[2] * z2) / (1.0 + (double) k[3] * z1 + (double) k[4] * z2);
    }

    // Magnitude of the meter's pre-filter, worked out from JUCE's designs rather than from the meter.
    double preFilterGain (double frequency, double sampleRate)
    {
        const auto highPass = juce::IIRCoefficients::makeHighPass (sampleRate, 37.5, 0.5);
        // The last argument is a linear gain, not decibels: 10^0.2 is about 1.585, or +4 dB.
        const auto shelf = juce::IIRCoefficients::makeHighShelf (sampleRate, 1500.0, 0.707, std::pow (10.0f, 0.2f));
        // The two filters run in series, so their complex responses multiply and the magnitude is
        // taken once at the end.
        return std::abs (responseAt (highPass, frequency, sampleRate) * responseAt (shelf, frequency, sampleRate));
    }

    using Amplitude = std::function<double (double seconds)>;

    // A sine whose phase counts only the samples handed to it, fed in host-size blocks.
    struct SineFeeder
    {
        double sampleRate = 48000.0;
        double frequency = 1000.0;
        // One entry per channel: the size of this vector sets the channel count of the fed blocks,
        // so a test changes the layout by replacing or resizing it.
        std::vector<Amplitude> amplitudes { [] (double) { return 1.0; }, [] (double) { return 1.0; } };
        // Total samples fed so far. Time and phase derive from it, so the sine continues without a
        // jump across calls, and blocks a test sends to the meter by other means do not advance
        // it.
        juce::int64 position = 0;
        juce::AudioBuffer<float> scratch;

        // Feeds until `target` samples have been fed in total, in blocks of at most blockSize.
        void feedUntil (LoudnessMeter& meter, juce::int64 target, int blockSize = hostBlockSize)
        {
            const auto numChannels = (int) amplitudes.size();
            // The scratch memory is reused and not cleared, so old samples may remain in it. They
            // do no harm because the loop overwrites the first `length` samples and passes on only
            // those.
            scratch.setSize (numChannels, blockSize, false, false, true);

            while (position < target)
            {
                // The last block is cut short to land exactly on the target. For 95999 samples
                // that means 187 blocks of 512 and one of 255; a following target of 96000 then
                // feeds a single sample. A target at or below the current position feeds nothing.
                const auto length = (int) juce::jmin ((juce::int64) blockSize, target - position);

                for (int i = 0; i < length; ++i)
                {
                    const auto seconds = (double) (position + i) / sampleRate;
                    const auto phase = std::sin (juce::MathConstants<double>::twoPi * frequency * seconds);

                    for (int channel = 0; channel < numChannels; ++channel)
                        scratch.setSample (channel, i, (float) (amplitudes[(size_t) channel] (seconds) * phase));
                }

                meter.processBlock (juce::dsp::AudioBlock<float> (scratch).getSubBlock (0, (size_t) length));
                position += length;
            }
        }
    };

    // Snapshot of the meter's reading, window positions and running sums. Filter states are not
    // part of it, so tests that care about them feed more signal afterwards and compare the sums
    // that result.
    struct MeterState
    {
        float smoothedLevel;
        std::vector<int> counters;
        std::vector<float> accumulators;

        explicit MeterState (const LoudnessMeter& meter)
            : smoothedLevel (meter.smoothedLevel),
              counters (std::begin (meter.windowCounters), std::end (meter.windowCounters)),
              accumulators (meter.accumulators)
        {
        }

        bool operator== (const MeterState& other) const
        {
            // Exact float comparison is intended: a frozen meter must not change by one bit, and
            // two meters given the same blocks perform the same arithmetic.
            return smoothedLevel == other.smoothedLevel && counters == other.counters && accumulators == other.accumulators;
        }
    };

    void expectFreshState (const LoudnessMeter& meter)
    {
        EXPECT_EQ (meter.smoothedLevel, 0.0f);

        // Negative start values produce the stagger. At 48 kHz window 1 starts at -91200, reaches
        // zero after 91200 samples and is full at 96000, which is sample 187200 of the signal.
        for (int k = 0; k < LoudnessMeter::numWindows; ++k)
            EXPECT_EQ (meter.windowCounters[k], -k * meter.staggerLength) << "window " << k;

        for (auto sum : meter.accumulators)
            EXPECT_EQ (sum, 0.0f);
    }

    void expectFilterDesign (const LoudnessMeter& meter, double sampleRate, int numChannels)
    {
        const auto highPass = juce::IIRCoefficients::makeHighPass (sampleRate, 37.5, 0.5);
        const auto shelf = juce::IIRCoefficients::makeHighShelf (sampleRate, 1500.0, 0.707, std::pow (10.0f, 0.2f));

        // These must be assertions, since a wrong filter count would let the loop below index
        // filters that do not exist. A failure leaves only this helper, and the calling test
        // carries on.
        ASSERT_EQ (meter.highPassFilters.size(), numChannels);
        ASSERT_EQ (meter.highShelfFilters.size(), numChannels);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (int i = 0; i < 5; ++i)
            {
                EXPECT_FLOAT_EQ (meter.highPassFilters[channel]->getCoefficients().coefficients[i], highPass.coefficients[i]);
                EXPECT_FLOAT_EQ (meter.highShelfFilters[channel]->getCoefficients().coefficients[i], shelf.coefficients[i]);
            }
        }
    }
}

TEST (LoudnessMeterTiming, SteadySineReadsAtTwoThenThreePointNineAndFourSeconds)
{
    LoudnessMeter meter;
    meter.prepare (specAt (48000.0));
    // The checkpoints below are literal sample counts, so they only make sense with these exact
    // lengths.
    ASSERT_EQ (meter.windowLength, 96000);
    ASSERT_EQ (meter.staggerLength, 91200);

    // RMS of a unit sine, 1/sqrt(2), after the pre-filter. The factors below follow from new = old
    // + 0.75 * (v - old): 0, then 0.75, then 0.75 + 0.75 * 0.25 = 0.9375, then 0.984375.
    const auto v = 0.70710678 * preFilterGain (1000.0, 48000.0);

    // Fed up to one sample short of each completion, then past it: the reading moves on the exact sample.
    const std::pair<juce::int64, double> checkpoints[] = {
        { 95999, 0.0 },         { 96000, 0.75 },        // 2.0 s: window 0
        { 187199, 0.75 },       { 187200, 0.9375 },     // 3.9 s: window 1
        { 191999, 0.9375 },     { 192000, 0.984375 },   // 4.0 s: window 0 again
    };

    SineFeeder feeder;

    // The checkpoints must stay in ascending order because the one feeder carries on from its last
    // position and cannot go back.
    for (const auto& [samples, factor] : checkpoints)
    {
        SCOPED_TRACE (samples);
        feeder.feedUntil (meter, samples);
        EXPECT_NEAR (meter.smoothedLevel, factor * v, 1.0e-3 * v);
    }
}

TEST (LoudnessMeterTiming, ReadingsFollowTheStaggerWhenFedInHostBlocks)
{
    for (const auto sampleRate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (sampleRate);
        LoudnessMeter meter;
        meter.prepare (specAt (sampleRate));

        const auto window = (juce::int64) meter.windowLength;
        const auto stagger = (juce::int64) meter.staggerLength;
        const auto total = (juce::int64) (40.0 * sampleRate);

        std::vector<juce::int64> expected;

        // Window k first ends at window + k * stagger and then repeats every window length. At 48
        // kHz window 1 ends at 187200, 283200 and so on.
        for (int k = 0; k < LoudnessMeter::numWindows; ++k)
            for (auto end = window + k * stagger; end <= total; end += window)
                expected.push_back (end);

        // The loops above list the ends window by window, while readings arrive in time order.
        std::sort (expected.begin(), expected.end());

        // A slowly rising level makes every completed window move the reading.
        SineFeeder feeder;
        feeder.sampleRate = sampleRate;
        // With a constant level the smoothing would converge until a completed window no longer
        // changed the float, and that window would go unnoticed.
        const Amplitude rising = [] (double seconds) { return 0.05 + 0.02 * seconds; };
        feeder.amplitudes = { rising, rising };

        std::vector<juce::int64> readingBlocks;
        auto previous = meter.smoothedLevel;

        while (feeder.position < total)
        {
            const auto blockStart = feeder.position;
            feeder.feedUntil (meter, juce::jmin (total, blockStart + hostBlockSize));

            // Records at most one change per block. That is enough because the ends fall on
            // different multiples of 0.1 s, at least 4410 samples apart at these rates, so two
            // never share a block of 512.
            if (meter.smoothedLevel != previous)
                readingBlocks.push_back (blockStart / hostBlockSize);

            previous = meter.smoothedLevel;
        }

        std::vector<juce::int64> expectedBlocks;

        for (auto end : expected)
            expectedBlocks.push_back ((end - 1) / hostBlockSize);

        EXPECT_EQ (readingBlocks, expectedBlocks);

        // Once all twenty windows run, one completes every tenth of a second, from 38.1 s on.
        const auto firstSteady = window + (LoudnessMeter::numWindows - 1) * stagger;
        EXPECT_EQ (firstSteady, juce::roundToInt (38.1 * sampleRate));

        const auto steady = std::find (expected.begin(), expected.end(), firstSteady);
        ASSERT_NE (steady, expected.end());

        // Window k ends 0.1 * k seconds before a multiple of 2.0 s, so twenty windows fill the
        // twenty tenths of each two-second span with one end apiece.
        for (auto it = steady + 1; it != expected.end(); ++it)
            EXPECT_EQ (*it - *(it - 1), juce::roundToInt (0.1 * sampleRate));
    }
}

TEST (LoudnessMeterTiming, WindowEndsOnItsLastSample)
{
    // A quiet sine with one loud click: the first window must hold sample W - 1 and not sample W.
    const auto quietReading = [] (juce::int64 clickPosition)
    {
        LoudnessMeter meter;
        meter.prepare (specAt (48000.0));

        // The extra 100 samples let sample W be processed too, yet are far too few to complete
        // another window.
        const auto length = (int) meter.windowLength + 100;
        juce::AudioBuffer<float> signal (2, length);

        for (int i = 0; i < length; ++i)
        {
            const auto click = i == clickPosition ? 1.0f : 0.0f;
            // The sine is 1 kHz at 48 kHz. Over 96000 samples its energy is about 0.048, against 1
            // for the click before filtering, so a click inside the window dominates the reading.
            const auto value = 1.0e-3f * std::sin (0.1308997f * (float) i) + click;
            signal.setSample (0, i, value);
            signal.setSample (1, i, value);
        }

        for (int start = 0; start < length; start += hostBlockSize)
        {
            const auto size = juce::jmin (hostBlockSize, length - start);
            meter.processBlock (juce::dsp::AudioBlock<float> (signal).getSubBlock ((size_t) start, (size_t) size));
        }

        return meter.smoothedLevel;
    };

    const auto window = juce::roundToInt (2.0 * 48000.0);
    // No sample has index -1, so this run has no click and gives the baseline.
    const auto withoutClick = quietReading (-1);

    EXPECT_GT (quietReading (window - 1), 2.0f * withoutClick);
    // Exact equality holds because the filters are causal: a click at sample W cannot alter the
    // samples before it, and those alone make up the first window.
    EXPECT_EQ (quietReading (window), withoutClick);
}

TEST (LoudnessMeterLevel, WindowValueIsThePreFilteredRms)
{
    for (const auto frequency : { 1000.0, 100.0, 5000.0 })
    {
        SCOPED_TRACE (frequency);
        LoudnessMeter meter;
        meter.prepare (specAt (48000.0));

        SineFeeder feeder;
        feeder.frequency = frequency;
        // Stops on the window's last sample, so exactly one window has completed and the reading
        // is 0.75 of its value.
        feeder.feedUntil (meter, meter.windowLength);

        const auto v = 0.70710678 * preFilterGain (frequency, 48000.0);
        EXPECT_NEAR (meter.smoothedLevel, 0.75 * v, 1.0e-3 * v);
    }

    // The weighting itself, close to K-weighting: lows cut, about +0.7 dB at 1 kHz, highs near +4 dB.
    EXPECT_LT (preFilterGain (20.0, 48000.0), 0.5);
    EXPECT_NEAR (preFilterGain (1000.0, 48000.0), 1.08, 0.01);
    EXPECT_NEAR (preFilterGain (10000.0, 48000.0), std::pow (10.0, 0.2), 0.05);
}

TEST (LoudnessMeterLevel, ChannelsAreAveragedInThePowerDomain)
{
    struct Case
    {
        std::vector<double> amplitudes;
        double expectedRms;
    };

    // Each channel's power is amplitude squared over two, and the mean is taken before the root.
    // For 1.0 and 0.0 that is sqrt((0.5 + 0) / 2) = 0.5, where averaging the RMS values would give
    // about 0.354.
    const Case cases[] = {
        { { 1.0, 1.0 }, std::sqrt (0.5) },
        { { 1.0, 0.0 }, 0.5 },
        { { 0.0, 1.0 }, 0.5 },
        { { 0.5, 1.0 }, std::sqrt ((0.125 + 0.5) / 2.0) },
        { { 1.0 }, std::sqrt (0.5) },
    };

    const auto gain = preFilterGain (1000.0, 48000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amplitudes.size() == 1 ? std::string ("mono block")
                                               : std::to_string (c.amplitudes[0]) + ", " + std::to_string (c.amplitudes[1]));
        LoudnessMeter meter;
        // Prepared for two channels even in the mono case. The expected sqrt(0.5) therefore
        // requires dividing by the channels in the block; dividing by the prepared count would
        // give 0.5.
        meter.prepare (specAt (48000.0));

        SineFeeder feeder;
        feeder.amplitudes.clear();

        for (auto amplitude : c.amplitudes)
            feeder.amplitudes.push_back ([amplitude] (double) { return amplitude; });

        feeder.feedUntil (meter, meter.windowLength);
        EXPECT_NEAR (meter.smoothedLevel, 0.75 * c.expectedRms * gain, 1.0e-3 * gain);
    }
}

TEST (LoudnessMeterSilence, QuietOrEmptyBlocksFreezeTheMeter)
{
    struct Case
    {
        const char* name;
        int numChannels, numSamples;
        std::function<float (int channel, int sample)> value;
        bool measured;
    };

    // A block counts as measured when at least one sample in one channel has a magnitude above
    // 1e-12. The limit itself is still quiet, and the sign does not matter.
    const Case cases[] = {
        { "digital silence", 2, hostBlockSize, [] (int, int) { return 0.0f; }, false },
        { "at the threshold", 2, hostBlockSize, [] (int, int) { return 1.0e-12f; }, false },
        { "negative at the threshold", 2, hostBlockSize, [] (int, int i) { return i % 2 == 0 ? -1.0e-12f : 1.0e-12f; }, false },
        { "no channels", 0, hostBlockSize, [] (int, int) { return 0.5f; }, false },
        { "no samples", 2, 0, [] (int, int) { return 0.5f; }, false },
        { "just above the threshold", 2, hostBlockSize, [] (int, int) { return 2.0e-12f; }, true },
        { "one loud sample in the right channel", 2, hostBlockSize,
          [] (int channel, int i) { return channel == 1 && i == 100 ? 0.5f : 0.0f; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoudnessMeter meter, reference;
        meter.prepare (specAt (48000.0));
        reference.prepare (specAt (48000.0));

        SineFeeder feeder, referenceFeeder;
        // At 150000 samples window 0 has completed once and is 54000 samples into its second run,
        // while window 1 is 58800 samples into its first. There is thus a reading and partly
        // filled sums to preserve.
        feeder.feedUntil (meter, 150000);
        referenceFeeder.feedUntil (reference, 150000);
        ASSERT_GT (meter.smoothedLevel, 0.0f);

        juce::AudioBuffer<float> quiet (2, hostBlockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < hostBlockSize; ++i)
                quiet.setSample (channel, i, c.value (channel, i));

        const MeterState before (meter);

        for (int block = 0; block < 50; ++block)
            meter.processBlock (juce::dsp::AudioBlock<float> (quiet).getSubsetChannelBlock (0, (size_t) c.numChannels)
                                                                   .getSubBlock (0, (size_t) c.numSamples));

        if (c.measured)
        {
            EXPECT_FALSE (MeterState (meter) == before);
            // The 50 blocks add 25600 samples, taking window 0 from 54000 to 79600, so it does not
            // wrap and plain addition holds.
            EXPECT_EQ (meter.windowCounters[0], before.counters[0] + 50 * c.numSamples);
            continue;
        }

        EXPECT_TRUE (MeterState (meter) == before);

        // The windows and the filters resume exactly where they stopped.
        feeder.feedUntil (meter, 200000);
        referenceFeeder.feedUntil (reference, 200000);
        // The reference never received the quiet blocks. Had they run through the filters or sums
        // of the first meter, the sums would now differ.
        EXPECT_TRUE (MeterState (meter) == MeterState (reference));
        // Windows 1 and 0 complete at 187200 and 192000, lifting the reading from about 0.75 to
        // 0.984 of the sine's value.
        EXPECT_GT (meter.smoothedLevel, before.smoothedLevel);
    }
}

TEST (LoudnessMeterReset, ReturnsToTheFreshlyPreparedState)
{
    LoudnessMeter meter, fresh;
    meter.prepare (specAt (48000.0));
    fresh.prepare (specAt (48000.0));

    SineFeeder feeder;
    feeder.feedUntil (meter, 150000);
    ASSERT_GT (meter.smoothedLevel, 0.0f);

    meter.reset();
    expectFreshState (meter);
    expectFilterDesign (meter, 48000.0, 2);

    // Same signal from the start: identical readings show the filter states were cleared too.
    SineFeeder again, freshFeeder;
    // The feeders are new because the old one would continue from sample 150000, with different
    // timing from the fresh meter's signal.
    again.feedUntil (meter, 200000);
    freshFeeder.feedUntil (fresh, 200000);
    EXPECT_TRUE (MeterState (meter) == MeterState (fresh));
    EXPECT_GT (meter.smoothedLevel, 0.0f);
}

TEST (LoudnessMeterPrepare, RePrepareRedesignsFiltersAndWindowsForTheNewRate)
{
    struct Case
    {
        double firstRate, secondRate;
        int firstChannels, secondChannels;
    };

    const Case cases[] = {
        { 48000.0, 96000.0, 2, 2 },
        { 96000.0, 44100.0, 2, 2 },
        { 44100.0, 22050.0, 2, 1 },
        { 22050.0, 48000.0, 1, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.firstRate) + " -> " + std::to_string (c.secondRate));
        LoudnessMeter meter;
        meter.prepare (specAt (c.firstRate, c.firstChannels));

        SineFeeder first;
        first.sampleRate = c.firstRate;
        // The feeder starts with two entries, so this drops one for mono and changes nothing for
        // stereo.
        first.amplitudes.resize ((size_t) c.firstChannels, [] (double) { return 1.0; });
        // Two and a half seconds complete one window and leave others partly filled, so the second
        // prepare has real state to clear.
        first.feedUntil (meter, (juce::int64) (2.5 * c.firstRate));
        ASSERT_GT (meter.smoothedLevel, 0.0f);

        meter.prepare (specAt (c.secondRate, c.secondChannels));

        EXPECT_EQ (meter.sampleRate, c.secondRate);
        EXPECT_EQ (meter.windowLength, juce::roundToInt (2.0 * c.secondRate));
        EXPECT_EQ (meter.staggerLength, juce::roundToInt (1.9 * c.secondRate));
        // One running sum for each channel and window pair, for example 40 for stereo with twenty
        // windows.
        EXPECT_EQ (meter.accumulators.size(), (size_t) (c.secondChannels * LoudnessMeter::numWindows));
        EXPECT_EQ (meter.buffer.getNumChannels(), c.secondChannels);
        EXPECT_EQ (meter.buffer.getNumSamples(), hostBlockSize);
        expectFilterDesign (meter, c.secondRate, c.secondChannels);
        expectFreshState (meter);

        SineFeeder second;
        second.sampleRate = c.secondRate;
        second.amplitudes.resize ((size_t) c.secondChannels, [] (double) { return 1.0; });
        // One sample short of the new window length the reading must still be zero. A counter or
        // length left from the first rate would complete a window at another sample.
        second.feedUntil (meter, meter.windowLength - 1);
        EXPECT_EQ (meter.smoothedLevel, 0.0f);

        second.feedUntil (meter, meter.windowLength);
        const auto v = 0.70710678 * preFilterGain (1000.0, c.secondRate);
        EXPECT_NEAR (meter.smoothedLevel, 0.75 * v, 1.0e-3 * v);
    }
}

TEST (LoudnessMeterPrepare, WindowLengthsRoundHalvesToEven)
{
    struct Case
    {
        double sampleRate;
        int staggerLength, windowLength;
    };

    // Both neighbours of a half are covered: 88200.5 goes down to 88200 and 88201.5 goes up to
    // 88202. Rounding halves up would fail the first, and rounding them down would fail the
    // second.
    const Case cases[] = {
        { 48000.0, 91200, 96000 },
        { 44100.25, 83790, 88200 },   // 2.0 x rate = 88200.5
        { 44100.75, 83791, 88202 },   // 2.0 x rate = 88201.5
        { 44115.0, 83818, 88230 },    // 1.9 x rate = 83818.5
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        LoudnessMeter meter;
        meter.prepare (specAt (c.sampleRate));
        EXPECT_EQ (meter.staggerLength, c.staggerLength);
        EXPECT_EQ (meter.windowLength, c.windowLength);
    }
}

TEST (LoudnessMeterProcessBlock, LeavesTheMeasuredBlockUntouched)
{
    LoudnessMeter meter;
    meter.prepare (specAt (48000.0));

    juce::AudioBuffer<float> input (2, hostBlockSize);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < hostBlockSize; ++i)
            input.setSample (channel, i, std::sin (0.01f * (float) (i + 7 * channel)));

    juce::AudioBuffer<float> copy (input);
    // The block refers to the memory of `input` without copying it, so filtering in place would
    // change the samples compared below.
    meter.processBlock (juce::dsp::AudioBlock<float> (input));

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < hostBlockSize; ++i)
            ASSERT_EQ (input.getSample (channel, i), copy.getSample (channel, i));
}
