/*
 * Renders the same input through the reference processor and through the product's processor, and
 * demands that the outputs agree in their bits. A table of cases drives one parameterized test;
 * for a case, the reference is rendered once and the product once per available instruction set.
 * Both go through the same templated setup and render code, so parameters, random seeds, block
 * lengths and automation moves match. That determinism is what the comparison rests on: a random
 * choice made differently for one side would look like a change in sound.
 */
#include <gtest/gtest.h>

#include "effect/PluginProcessor.h"
#include "processor/ModPathFormat.h"
#include "support/BufferComparison.h"
#include "support/InstructionSets.h"
#include "support/ParameterSetting.h"
#include "support/ReferenceChain.h"
#include "support/SanitizedBuild.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// The product renders every case sample for sample as the reference copy of the chain does: the
// chain's speed-ups must not change its sound.
namespace
{
#ifdef TV_SANITIZED_BUILD
    constexpr double seconds = 0.04;
#else
    // Length of the input in seconds, about 7200 samples at 48000 Hz. A sanitized build takes the
    // shorter length above, about 1920 samples, and so gets through fewer host blocks and fewer
    // automation moves.
    constexpr double seconds = 0.15;
#endif

    // The largest block announced to prepareToPlay. The block lengths in render must stay within
    // it, and the scratch buffer there is allocated at this size.
    constexpr int maxHostBlock = 512;

    enum class Signal { sine, noise, clicks, silence, loud };

    const char* nameOf (Signal s)
    {
        switch (s)
        {
            case Signal::sine:    return "Sine";
            case Signal::noise:   return "Noise";
            case Signal::clicks:  return "Clicks";
            case Signal::silence: return "Silence";
            case Signal::loud:    return "Loud";
        }

        // Reached only by a value outside the enum. The switch has no default, so compilers can
        // warn when a new signal is not named here.
        return "";
    }

    // One row of the table. The hand-written groups in allCases set only some fields and take the
    // rest from these defaults, for example 48000 Hz and no automation, so changing a default
    // changes those cases too.
    struct Case
    {
        int mode = 0;
        float drive = 50.0f, freq = 50.0f;
        bool path = false;      // a drawn path moves X and Y; otherwise the smoothers follow the knobs
        float feedback = 0.0f;
        bool ringMod = true;
        int code = 1;
        double hostRate = 48000.0;
        Signal signal = Signal::sine;
        float movement = 40.0f, tone = 50.0f;
        bool automate = false;  // moves drive, freq, tone and mode while it renders
    };

    // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
    // Case. The test names carry only an index, so this text is what tells which settings failed.
    void PrintTo (const Case& c, std::ostream* os)
    {
        *os << "mode " << c.mode << ", drive " << c.drive << ", freq " << c.freq << (c.path ? ", path" : "")
            << ", fbk " << c.feedback << (c.ringMod ? ", RM" : "") << ", code " << c.code << ", " << c.hostRate
            << " Hz, " << nameOf (c.signal) << ", mod " << c.movement << ", tone " << c.tone
            << (c.automate ? ", automated" : "");
    }

    std::vector<Case> allCases()
    {
        const float drives[] = { 0.0f, 50.0f, 100.0f, 73.0f };
        const float freqs[] = { 0.0f, 50.0f, 100.0f, 27.0f };
        const float feedbacks[] = { -60.0f, 0.0f, 85.0f };
        const Signal signals[] = { Signal::sine, Signal::noise, Signal::clicks, Signal::silence };
        std::vector<Case> cases;
        // Counts on across all the nested loops and is never reset, so the settings keep rotating
        // from one mode, code and rate to the next.
        auto n = 0;

        // Every mode at every code and rate, each with two settings that rotate through the other
        // dimensions, so that every value meets every mode and every code.
        for (int mode = 0; mode < 3; ++mode)
        {
            for (auto code : OversamplingCode::all)
            {
                for (auto rate : { 44100.0, 48000.0, 96000.0 })
                {
                    for (int variant = 0; variant < 2; ++variant, ++n)
                    {
                        Case c;
                        c.mode = mode;
                        c.code = code;
                        c.hostRate = rate;
                        c.drive = drives[n % 4];
                        // The n / 4 term shifts freq against drive after four cases. Drive 0 comes
                        // at n = 0, 4, 8 and 12, where freq takes index 0, 1, 2 and 3; with n % 4
                        // alone, drive 0 would always meet freq 0.
                        c.freq = freqs[(n / 4 + n) % 4];
                        c.path = (n / 2) % 2 == 1;
                        // Shifted by n / 3 because movement below also follows n % 3. Without the
                        // shift, feedback -60 would occur only with movement 0.
                        c.feedback = feedbacks[(n / 3 + n) % 3];
                        c.ringMod = (n % 5) < 3;
                        c.signal = signals[(n + n / 7) % 4];
                        c.movement = (n % 3) * 50.0f;
                        // 37 and 101 share no factor, so tone takes a new whole value from 0 to
                        // 100 for 101 cases in a row: 0, 37, 74, then 111 % 101 = 10.
                        c.tone = (float) ((n * 37) % 101);
                        // Three rates times two variants make six cases per code, so this picks
                        // one per mode and code: the second variant at 96000 Hz.
                        c.automate = n % 6 == 5;
                        cases.push_back (c);
                    }
                }
            }
        }

        // Feedback that runs the loop in every sample, in every mode, on signal and on silence.
        for (int mode = 0; mode < 3; ++mode)
        {
            for (auto code : { 0, 3, 7 })
            {
                for (auto signal : { Signal::noise, Signal::loud, Signal::silence })
                {
                    Case c;
                    c.mode = mode;
                    c.code = code;
                    c.drive = 95.0f;
                    c.feedback = 100.0f;
                    c.signal = signal;
                    // Gives 0, 40 and 80 for modes 0, 1 and 2.
                    c.freq = mode * 40.0f;
                    cases.push_back (c);
                }
            }
        }

        // The pad at its corners and the middle, with and without a path.
        for (auto drive : { 0.0f, 50.0f, 100.0f })
        {
            for (auto freq : { 0.0f, 50.0f, 100.0f })
            {
                for (int mode = 0; mode < 3; ++mode)
                {
                    Case c;
                    c.mode = mode;
                    c.drive = drive;
                    c.freq = freq;
                    c.code = 2;
                    c.signal = Signal::loud;
                    c.feedback = 50.0f;
                    c.path = mode == 1;
                    cases.push_back (c);
                }
            }
        }

        return cases;
    }

    // GoogleTest needs unique names made of letters, digits and underscores, which the index
    // provides. Inserting a case in the middle of the table renames the ones after it.
    std::string caseName (const testing::TestParamInfo<Case>& info)
    {
        return "Case" + std::to_string (info.index);
    }

    // A path across the whole pad, played back and forth at the fastest rate, so X and Y keep moving.
    void drawPath (TessaEffectProcessor& processor)
    {
        const std::vector<juce::Point<float>> nodes { { 0.0f, 0.0f }, { 1.0f, 0.2f }, { 0.3f, 1.0f }, { 1.0f, 1.0f }, { 0.5f, 0.5f } };
        ModPathFormat::writeNodes (processor.modData, nodes);
        processor.modDirection = ModDirection::bounce;
        processor.modSettingsPending = true;
        processor.generateModPath (false);
    }

    // A template because the reference and the product are different classes; sharing the body
    // keeps their settings and call order the same.
    template <typename Processor>
    void setUp (Processor& processor, const Case& c)
    {
        processor.prepareToPlay (c.hostRate, maxHostBlock);
        processor.setOversamplingCode (c.code);

        TestSupport::setParameter (processor, "mix", 100.0f);
        TestSupport::setParameter (processor, "mode", (float) c.mode);
        TestSupport::setParameter (processor, "drive", c.drive);
        TestSupport::setParameter (processor, "freq", c.freq);
        TestSupport::setParameter (processor, "fbk", c.feedback);
        TestSupport::setParameter (processor, "RM", c.ringMod ? 1.0f : 0.0f);
        TestSupport::setParameter (processor, "mod", c.movement);
        TestSupport::setParameter (processor, "tone", c.tone);
        TestSupport::setParameter (processor, "modOn", c.path ? 1.0f : 0.0f);
        TestSupport::setParameter (processor, "modRate", 0.0f);

        if (c.path)
            drawPath (processor);

        // Fixed seeds let both processors draw the same random numbers. They are set last, so that
        // numbers drawn during preparation or path generation cannot shift the sequence used while
        // rendering.
        processor.distortion.noiseSource.setSeed (11);
        processor.distortion.phaser.random.setSeed (12);
    }

    // Depends only on the case, since the generator has a fixed seed. The noise signals draw a
    // fresh number per channel, so left and right differ.
    juce::AudioBuffer<float> inputFor (const Case& c)
    {
        const auto length = (int) (seconds * c.hostRate);
        juce::AudioBuffer<float> input (2, length);
        juce::Random random (23);

        for (int i = 0; i < length; ++i)
        {
            const auto t = (float) i / (float) c.hostRate;

            for (int channel = 0; channel < 2; ++channel)
            {
                auto v = 0.0f;

                switch (c.signal)
                {
                    case Signal::sine:
                        // A tone of 220 Hz on the left and 330 Hz on the right, whose amplitude
                        // swings between 0.05 and 0.95 five times a second.
                        v = (0.5f + 0.45f * std::sin (juce::MathConstants<float>::twoPi * 5.0f * t))
                          * std::sin (juce::MathConstants<float>::twoPi * (220.0f + 110.0f * (float) channel) * t);
                        break;
                    case Signal::noise:   v = random.nextFloat() - 0.5f; break;
                    // A click of 1 followed by -0.5, once in 997 samples, with exact zeros
                    // between.
                    case Signal::clicks:  v = i % 997 == 0 ? 1.0f : (i % 997 == 1 ? -0.5f : 0.0f); break;
                    case Signal::silence: v = 0.0f; break;
                    // Noise within 2 of zero on top of a square wave of 1.5 with a period of 200
                    // samples, so peaks approach 3.5, well beyond full scale.
                    case Signal::loud:    v = 4.0f * (random.nextFloat() - 0.5f) + (i % 200 < 100 ? 1.5f : -1.5f); break;
                }

                input.setSample (channel, i, v);
            }
        }

        return input;
    }

    // Host blocks of changing length, with the automation of the case moved between blocks.
    template <typename Processor>
    juce::AudioBuffer<float> render (Processor& processor, const Case& c, const juce::AudioBuffer<float>& input)
    {
        // Copied from the input only to get its size; the loop overwrites all of it.
        juce::AudioBuffer<float> output (input);
        juce::AudioBuffer<float> block (2, maxHostBlock);
        juce::MidiBuffer midi;
        // Seeded anew in each call, so both processors see the same block boundaries, and
        // automation, which goes by block index, lands on the same samples.
        juce::Random sizes (31);
        auto blockIndex = 0;

        for (int start = 0; start < input.getNumSamples(); ++blockIndex)
        {
            const auto pick = sizes.nextInt (6);
            // One time in six a single sample, one in six the full 512, otherwise 1 to 512. The
            // length is never zero, so the loop always advances; the line below trims the last
            // block, say from 512 to the 200 samples left.
            const auto wanted = pick == 0 ? 1 : pick == 1 ? maxHostBlock : 1 + sizes.nextInt (maxHostBlock);
            const auto samples = juce::jmin (wanted, input.getNumSamples() - start);

            // Blocks 3, 10, 17 and so on. Block 10, for example, sets drive to 410 % 101 = 6, freq
            // to 28 and tone to 4.
            if (c.automate && blockIndex % 7 == 3)
            {
                TestSupport::setParameter (processor, "drive", (float) ((blockIndex * 41) % 101));
                TestSupport::setParameter (processor, "freq", (float) ((blockIndex * 23) % 101));
                TestSupport::setParameter (processor, "tone", (float) ((blockIndex * 61) % 101));

                // Blocks 10, 31, 52 and so on. These indices leave 1 when divided by 3, so the
                // mode goes to the one after the case's own, wrapping from 2 to 0.
                if (blockIndex % 21 == 10)
                    TestSupport::setParameter (processor, "mode", (float) ((c.mode + blockIndex) % 3));
            }

            // The last argument keeps the existing allocation, which is large enough for any
            // length picked here. The old contents are not kept, so both channels must be filled
            // before processing.
            block.setSize (2, samples, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, input, channel, start, samples);

            processor.processBlock (block, midi);

            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, start, block, channel, 0, samples);

            start += samples;
        }

        return output;
    }

    // Where two renderings part, for the failure message: how many samples differ and the first.
    std::string firstDifference (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
    {
        juce::int64 count = 0;
        std::string first;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                const auto e = expected.getSample (channel, i), a = actual.getSample (channel, i);

                // Compares bits, as the test does: 0.0 and -0.0 differ here, while two NaNs with
                // the same bits match. The counter moves only on a difference, and the text is
                // stored for the first one. Channel 0 is scanned to its end before channel 1, so
                // the first is not necessarily the earliest in time.
                if (std::memcmp (&e, &a, sizeof (float)) != 0 && count++ == 0)
                    first = "channel " + std::to_string (channel) + ", sample " + std::to_string (i) + ": "
                          + juce::String (a, 9).toStdString() + " instead of " + juce::String (e, 9).toStdString();
            }
        }

        return std::to_string (count) + " samples differ, the first at " + first;
    }
}

class ReferenceComparisonTest : public testing::TestWithParam<Case>
{
};

TEST_P (ReferenceComparisonTest, TheChainRendersTheReferenceSamplesBitForBit)
{
    const auto c = GetParam();
    reference::TysAudioProcessor expectedProcessor;
    setUp (expectedProcessor, c);
    const auto input = inputFor (c);
    const auto expected = render (expectedProcessor, c, input);

    // On every instruction set the processor offers, not only the one the plug-in would choose.
    for (const auto set : TestSupport::availableInstructionSets())
    {
        SCOPED_TRACE (TestSupport::nameOf (set));
        // Declared before the processor, so it is in place while the processor is built, set up
        // and rendered, and is destroyed after it. The processor is new for each set, so no state
        // carries over.
        const TestSupport::UsingInstructionSet using_ (set);
        TysAudioProcessor actualProcessor;
        setUp (actualProcessor, c);
        const auto actual = render (actualProcessor, c, input);
        // An expectation rather than an assertion, so the remaining instruction sets still run
        // after a mismatch. The difference text is built only on failure.
        EXPECT_TRUE (TestSupport::bitIdentical (expected, actual)) << firstDifference (expected, actual);
    }

    // Silence in gives silence out, so only a sounding case can show a difference.
    if (c.signal != Signal::silence)
    {
        auto sounding = 0;

        for (int i = 0; i < expected.getNumSamples(); ++i)
            sounding += expected.getSample (0, i) != 0.0f ? 1 : 0;

        // Two silent renderings would also be identical, so more than a quarter of the reference's
        // first channel must be nonzero: of 7200 samples, at least 1801.
        EXPECT_GT (sounding, expected.getNumSamples() / 4);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, ReferenceComparisonTest, testing::ValuesIn (allCases()), caseName);
