/*
 * Gives DryWetMixer and JUCE's mixer the same dry blocks and equal copies of the wet ones, and
 * requires the mixed results to agree in every bit. A case fixes rule, rate, latency and block
 * sizes, and its events change the mix, the latency or the whole setup between blocks. Within a
 * block the order is events, new signals, dry push, wet mix, comparison. Both mixers carry ramps
 * and delayed samples from block to block, so each call made on one must be made on the other at
 * the same point.
 */
#include <gtest/gtest.h>

#include "processor/DryWetMixer.h"
#include "support/BufferComparison.h"

#include <limits>
#include <string>
#include <vector>

// The block-wise mixer against juce::dsp::DryWetMixer<float> itself, block for block and bit for
// bit, used as the host path uses it: dry samples pushed, the wet ones (here another signal) mixed.

namespace
{
    // Capacity in samples given to both mixers; the latencies in the cases must not exceed it, and
    // some reach it.
    constexpr int maxLatency = 240;

    // noise stays within 0.5 of zero. loud reaches about 5e36, some 1.5 % of the largest float,
    // which leaves room for the sums of a mix.
    enum class Signal { noise, zerosAndTiny, loud };

    // Takes effect before the audio of its block. value is a proportion for mix, samples for
    // latency and a sample rate for prepare; reset ignores it.
    struct Event
    {
        int block;
        enum { mix, latency, reset, prepare } what;
        double value;
    };

    struct Case
    {
        std::string name;
        double sampleRate;
        // Also the allocated length of the test's buffers, so no entry of blockSizes may be
        // larger.
        int maximumBlockSize;
        std::vector<int> blockSizes; // used in turn
        int numBlocks;
        juce::dsp::DryWetMixingRule rule;
        float latency;
        Signal signal;
        bool flushDenormals;
        std::vector<Event> events;
    };

    // Signed zeros, denormals and plain samples mixed at random, in the wet signal too, so that a
    // delayed dry zero's sign shows in the sum: the delay's arithmetic treats them all differently,
    // whether denormals are flushed or not.
    float sampleOf (Signal signal, juce::int64 position, juce::Random& random)
    {
        switch (signal)
        {
            case Signal::noise: return random.nextFloat() - 0.5f;
            case Signal::loud:  return 1.0e37f * (random.nextFloat() - 0.5f);
            case Signal::zerosAndTiny:
            {
                // Results 4 and 5 both reach the default, so about a third of the samples are
                // plain ones among the special values.
                switch (random.nextInt (6))
                {
                    case 0:  return 0.0f;
                    case 1:  return -0.0f;
                    case 2:  return (random.nextBool() ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (1 + position % 50);
                    // Gives 1 to 50 times the smallest denormal with a random sign: position 120
                    // leaves 20 and gives 21 steps. All of these lie far below the smallest normal
                    // value.
                    case 3:  return (random.nextBool() ? 1.0f : -1.0f) * std::numeric_limits<float>::min();
                    // The smallest normal value, which a gain of one half already turns into a
                    // denormal.
                    default: return random.nextFloat() - 0.5f;
                }
            }
        }

        // Reached only by a value outside the enumeration.
        return 0.0f;
    }

    // Draws all of channel 0 before channel 1. Samples from numSamples on keep what an earlier
    // block left there.
    void fill (juce::AudioBuffer<float>& buffer, int numSamples, Signal signal, juce::int64 position, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, sampleOf (signal, position + i, random));
    }

    // GoogleTest finds this overload by argument type and prints the name in its messages instead
    // of the struct's bytes.
    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    class DryWetMixerAgainstJuce : public testing::TestWithParam<Case> {};
}

TEST_P (DryWetMixerAgainstJuce, SameMixedBlocks)
{
    const auto& c = GetParam();
    // Held by a pointer so that the mode lasts to the end of the test and not just to the end of
    // the if. When it stays null, the thread's floating-point mode is left as it was.
    std::unique_ptr<juce::ScopedNoDenormals> flush;

    if (c.flushDenormals)
        flush = std::make_unique<juce::ScopedNoDenormals>();

    DryWetMixer mixer (maxLatency);
    juce::dsp::DryWetMixer<float> expected (maxLatency);

    // Serves the first setup and the prepare events. Only the rate can differ between calls; block
    // size and channel count stay those of the case.
    auto prepareBoth = [&] (double sampleRate)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) c.maximumBlockSize, 2 };
        mixer.prepare (spec);
        expected.prepare (spec);
    };

    mixer.setMixingRule (c.rule);
    expected.setMixingRule (c.rule);
    prepareBoth (c.sampleRate);
    mixer.setWetLatency (c.latency);
    expected.setWetLatency (c.latency);

    // Separate seeds keep dry and wet unrelated, so a mixer that took one for the other would give
    // different sums.
    juce::Random dryRandom (7), wetRandom (8);
    juce::AudioBuffer<float> dry (2, c.maximumBlockSize), wet (2, c.maximumBlockSize), wetCopy (2, c.maximumBlockSize);
    juce::int64 position = 0;

    for (int block = 0; block < c.numBlocks; ++block)
    {
        // Several events may name the same block and are applied in list order.
        for (const auto& event : c.events)
        {
            if (event.block != block)
                continue;

            switch (event.what)
            {
                case Event::mix:     mixer.setWetMixProportion ((float) event.value); expected.setWetMixProportion ((float) event.value); break;
                case Event::latency: mixer.setWetLatency ((float) event.value); expected.setWetLatency ((float) event.value); break;
                case Event::reset:   mixer.reset(); expected.reset(); break;
                // The latency isn't set again here, so the blocks that follow also compare how
                // both mixers carry it through a new prepare.
                case Event::prepare: prepareBoth (event.value); break;
            }
        }

        // With sizes { 512, 1, 0, 300, 7, 129 }, block 8 takes index 2 and is empty; both mixers
        // must cope with that.
        const auto numSamples = c.blockSizes[(size_t) block % c.blockSizes.size()];
        fill (dry, numSamples, c.signal, position, dryRandom);
        fill (wet, numSamples, c.signal, position, wetRandom);
        // Copies the whole buffer, old samples behind the block included. The comparison gets the
        // whole buffers too, so a write past numSamples by one mixer alone makes them differ.
        wetCopy.makeCopyOf (wet, true);
        position += numSamples;

        // These are views of the first numSamples, not copies: mixing writes straight into wet and
        // wetCopy.
        const auto dryBlock = juce::dsp::AudioBlock<float> (dry).getSubBlock (0, (size_t) numSamples);
        auto wetBlock = juce::dsp::AudioBlock<float> (wet).getSubBlock (0, (size_t) numSamples);
        auto expectedBlock = juce::dsp::AudioBlock<float> (wetCopy).getSubBlock (0, (size_t) numSamples);

        // The dry samples have to be pushed first, as the mix that follows draws on them.
        mixer.pushDrySamples (dryBlock);
        expected.pushDrySamples (dryBlock);
        mixer.mixWetSamples (wetBlock);
        expected.mixWetSamples (expectedBlock);

        // Stops at the first differing block, since later ones build on the same history and would
        // tell nothing new.
        ASSERT_TRUE (TestSupport::bitIdentical (wet, wetCopy)) << "block " << block << " of " << numSamples << " samples";
    }
}

// At 48000 Hz a ramp of 50 ms lasts 2400 samples. In latency0 the mix turns towards 0.9 at block
// 10 and to 0.0 at block 11, only 512 samples into that ramp.
INSTANTIATE_TEST_SUITE_P (Cases, DryWetMixerAgainstJuce, testing::Values (
    // The product's rule, at every kind of latency, with the mix moving (ramps over 50 ms) and
    // jumping back mid-ramp.
    Case { "latency0", 48000.0, 512, { 512 }, 40, juce::dsp::DryWetMixingRule::sin3dB, 0.0f, Signal::noise, true,
           { { 3, Event::mix, 0.3 }, { 10, Event::mix, 0.9 }, { 11, Event::mix, 0.0 } } },
    Case { "latency1SingleSamples", 44100.0, 512, { 1 }, 6000, juce::dsp::DryWetMixingRule::sin3dB, 1.0f, Signal::noise, true,
           { { 100, Event::mix, 0.5 }, { 3000, Event::mix, 1.0 } } },
    Case { "latency3OddBlocks", 96000.0, 512, { 37 }, 600, juce::dsp::DryWetMixingRule::sin3dB, 3.0f, Signal::noise, true,
           { { 0, Event::mix, 0.6 }, { 40, Event::mix, 0.2 }, { 300, Event::reset, 0.0 } } },
    Case { "latencyMaximumVaryingBlocks", 48000.0, 512, { 512, 1, 0, 300, 7, 129 }, 300, juce::dsp::DryWetMixingRule::sin3dB,
           240.0f, Signal::noise, true, { { 5, Event::mix, 0.4 }, { 100, Event::mix, 0.75 } } },
    Case { "latencyChangesWithoutReset", 48000.0, 256, { 256, 100 }, 200, juce::dsp::DryWetMixingRule::sin3dB, 2.0f, Signal::noise, true,
           { { 20, Event::latency, 240.0 }, { 21, Event::mix, 0.5 }, { 60, Event::latency, 0.0 }, { 90, Event::latency, 1.0 },
             { 120, Event::latency, 77.0 }, { 150, Event::prepare, 96000.0 }, { 170, Event::latency, 12.0 } } },
    // A block smaller than the prepared maximum, which is no power of two.
    Case { "unevenMaximum", 44100.0, 500, { 500, 333 }, 100, juce::dsp::DryWetMixingRule::sin3dB, 5.0f, Signal::noise, true,
           { { 2, Event::mix, 0.1 }, { 50, Event::reset, 0.0 }, { 51, Event::mix, 0.8 } } },
    // Zeros of both signs and denormals take the delay's arithmetic, flushed or not.
    Case { "zerosAndDenormalsFlushed", 48000.0, 128, { 128, 17 }, 400, juce::dsp::DryWetMixingRule::sin3dB, 4.0f, Signal::zerosAndTiny, true,
           { { 1, Event::mix, 0.5 } } },
    Case { "zerosAndDenormalsKept", 48000.0, 128, { 128, 17 }, 400, juce::dsp::DryWetMixingRule::sin3dB, 4.0f, Signal::zerosAndTiny, false,
           { { 1, Event::mix, 0.5 }, { 200, Event::latency, 0.0 }, { 300, Event::latency, 9.0 } } },
    Case { "nearFloatRange", 48000.0, 256, { 256 }, 100, juce::dsp::DryWetMixingRule::sin3dB, 6.0f, Signal::loud, true,
           { { 1, Event::mix, 0.5 } } },
    // A fractional latency runs the Thiran filter itself.
    Case { "fractionalLatency", 48000.0, 256, { 256, 31 }, 100, juce::dsp::DryWetMixingRule::sin3dB, 2.5f, Signal::noise, true,
           { { 1, Event::mix, 0.5 }, { 50, Event::latency, 7.8 } } },
    Case { "linearRule", 48000.0, 512, { 512 }, 30, juce::dsp::DryWetMixingRule::linear, 10.0f, Signal::noise, true,
           { { 1, Event::mix, 0.25 } } },
    Case { "balancedRule", 48000.0, 512, { 512 }, 30, juce::dsp::DryWetMixingRule::balanced, 10.0f, Signal::noise, true,
           { { 1, Event::mix, 0.25 } } }),
    [] (const testing::TestParamInfo<Case>& caseInfo) { return caseInfo.param.name; });
