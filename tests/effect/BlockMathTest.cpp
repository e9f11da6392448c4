#include <gtest/gtest.h>

#include "effect/BlockMath.h"
#include "effect/ChainMath.h"
#include "support/InstructionSets.h"
#include "support/SanitizedBuild.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

// The block math must give the library's results bit for bit, on every instruction set the
// processor offers, with denormals flushed (as on the audio thread) and without.
namespace
{
#ifdef TV_SANITIZED_BUILD
    constexpr std::uint32_t patternStride = 65521;
    constexpr int denseStride = 64;
#else
    constexpr std::uint32_t patternStride = 251;
    constexpr int denseStride = 1;
#endif

    using blockmath::InstructionSet;
    using TestSupport::nameOf;
    using UsingSet = TestSupport::UsingInstructionSet;

    std::vector<InstructionSet> availableSets() { return TestSupport::availableInstructionSets(); }

    std::uint32_t bitsOf (float f)
    {
        std::uint32_t u;
        std::memcpy (&u, &f, sizeof u);
        return u;
    }

    float fromBits (std::uint32_t u)
    {
        float f;
        std::memcpy (&f, &u, sizeof f);
        return f;
    }

    bool sameBits (float a, float b) { return bitsOf (a) == bitsOf (b); }

    // Bit patterns across the whole float range: a stride through all 2^32, plus every pattern near
    // the places where tanh and expm1 change branch.
    std::vector<float> tanhInputs()
    {
        std::vector<float> inputs;

        for (std::uint64_t u = 0; u < (1ull << 32); u += patternStride)
            inputs.push_back (fromBits ((std::uint32_t) u));

        for (const auto edge : { 0x24000000u, 0x3f800000u, 0x41b00000u, 0x7f800000u, 0x33000000u / 2, 0x3eb17218u / 2,
                                 0x3F851592u / 2, 0x3e000000u, 0x3f000000u, 0x3f400000u })
            for (std::uint32_t d = 0; d < 4096; ++d)
                for (const auto sign : { 0u, 0x80000000u })
                    inputs.push_back (fromBits ((edge - 2048u + d) | sign));

        return inputs;
    }

    // Block lengths that leave every kind of tail.
    template <typename Function>
    void inBlocksOfChangingLength (const std::vector<float>& in, std::vector<float>& out, Function&& function)
    {
        out.resize (in.size());
        int length = 1;

        for (size_t start = 0; start < in.size(); start += (size_t) length, length = length % 37 + 1)
        {
            const auto n = (int) std::min<size_t> ((size_t) length, in.size() - start);
            function (in.data() + start, out.data() + start, n);
        }
    }

    template <typename Check>
    void withAndWithoutDenormals (Check&& check)
    {
        {
            SCOPED_TRACE ("denormals kept");
            check();
        }

        SCOPED_TRACE ("denormals flushed");
        const juce::ScopedNoDenormals noDenormals;
        check();
    }
}

TEST (BlockMath, TheScalarTanhIsTheLibrarysTanh)
{
    const auto inputs = tanhInputs();

    withAndWithoutDenormals ([&]
    {
        juce::int64 differences = 0;

        for (const auto x : inputs)
            differences += sameBits (blockmath::tanh (x), std::tanh (x)) ? 0 : 1;

        EXPECT_EQ (differences, 0);
    });
}

TEST (BlockMath, BlockTanhAndDoubleTanhMatchTheScalarTanhOnEveryInstructionSet)
{
    const auto inputs = tanhInputs();
    std::vector<float> out;

    for (const auto set : availableSets())
    {
        SCOPED_TRACE (nameOf (set));
        const UsingSet using_ (set);

        withAndWithoutDenormals ([&]
        {
            inBlocksOfChangingLength (inputs, out, [] (const float* in, float* o, int n) { blockmath::tanh (in, o, n); });
            juce::int64 differences = 0;

            for (size_t i = 0; i < inputs.size(); ++i)
                differences += sameBits (out[i], blockmath::tanh (inputs[i])) ? 0 : 1;

            EXPECT_EQ (differences, 0);

            inBlocksOfChangingLength (inputs, out, [] (const float* in, float* o, int n) { blockmath::doubleTanh (in, o, n); });
            differences = 0;

            for (size_t i = 0; i < inputs.size(); ++i)
                differences += sameBits (out[i], std::tanh (std::tanh (inputs[i]))) ? 0 : 1;

            EXPECT_EQ (differences, 0);
        });
    }
}

TEST (BlockMath, MidiToHzMatchesTheScalarFunctionOverEveryNoteTheChainCanReach)
{
    // Every float from note 1 to note 140, then a stride through the whole range, NaN and infinity.
    std::vector<float> notes;

    for (auto u = bitsOf (1.0f); u <= bitsOf (140.0f); u += (std::uint32_t) denseStride)
        notes.push_back (fromBits (u));

    for (std::uint64_t u = 0; u < (1ull << 32); u += patternStride)
        notes.push_back (fromBits ((std::uint32_t) u));

    std::vector<float> hz;

    for (const auto set : availableSets())
    {
        SCOPED_TRACE (nameOf (set));
        const UsingSet using_ (set);
        const juce::ScopedNoDenormals noDenormals;

        inBlocksOfChangingLength (notes, hz, [] (const float* in, float* o, int n) { blockmath::midiToHz (in, o, n); });
        juce::int64 differences = 0;

        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto expected = midiToHz (notes[i]);
            differences += sameBits (hz[i], expected) || (std::isnan (hz[i]) && std::isnan (expected)) ? 0 : 1;
        }

        EXPECT_EQ (differences, 0);
    }
}

TEST (BlockMath, CutoffCoefficientsAreJucesAtEveryChainRate)
{
    // Every cutoff the chain sets lies between about 3 Hz and 0.48 times the rate; a stride through
    // the floats there, plus the ends and values beyond them, which must go to the library.
    std::vector<float> cutoffs;

    for (auto u = bitsOf (1.0f); u <= bitsOf (400000.0f); u += (std::uint32_t) (denseStride * 97))
        cutoffs.push_back (fromBits (u));

    for (const auto special : { 0.0f, -5.0f, 1.0e-30f, 1.0e30f, std::numeric_limits<float>::infinity() })
        cutoffs.push_back (special);

    std::vector<float> g, gains, h, expectedGains, inverseResonances (cutoffs.size());

    for (size_t i = 0; i < cutoffs.size(); ++i)
        inverseResonances[i] = 1.0f / (0.707f + 2.5f * (float) (i % 101) / 100.0f);

    for (const auto set : availableSets())
    {
        SCOPED_TRACE (nameOf (set));
        const UsingSet using_ (set);
        const juce::ScopedNoDenormals noDenormals;

        for (const auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 768000.0 })
        {
            SCOPED_TRACE (rate);
            inBlocksOfChangingLength (cutoffs, g, [rate] (const float* in, float* o, int n) { blockmath::tanOfCutoff (in, o, n, rate); });
            inBlocksOfChangingLength (cutoffs, gains, [rate] (const float* in, float* o, int n) { blockmath::onePoleGains (in, o, n, rate); });
            h.resize (cutoffs.size());
            blockmath::stateVariableGains (cutoffs.data(), inverseResonances.data(), g.data(), h.data(), (int) cutoffs.size(), rate);

            juce::int64 differences = 0;

            for (size_t i = 0; i < cutoffs.size(); ++i)
            {
                const auto expected = (float) std::tan (juce::MathConstants<double>::pi * cutoffs[i] / rate);
                const auto expectedGain = expected / (1 + expected);
                const auto expectedH = (float) (1.0 / (1.0 + inverseResonances[i] * expected + expected * expected));
                const auto same = [] (float a, float b) { return sameBits (a, b) || (std::isnan (a) && std::isnan (b)); };
                differences += same (g[i], expected) && same (gains[i], expectedGain) && same (h[i], expectedH) ? 0 : 1;
            }

            EXPECT_EQ (differences, 0);
        }
    }

    // The gain is the first-order filter's own: its low-pass answers a unit step from rest with G.
    juce::dsp::FirstOrderTPTFilter<float> filter;
    filter.prepare ({ 96000.0, 16, 1 });

    for (const auto cutoff : { 7.16f, 30.0f, 466.0f, 16744.04f, 18000.0f, 46080.0f })
    {
        filter.setCutoffFrequency (cutoff);
        filter.reset();
        float gain;
        blockmath::onePoleGains (&cutoff, &gain, 1, 96000.0);
        EXPECT_TRUE (sameBits (gain, filter.processSample (0, 1.0f))) << cutoff;
    }
}

namespace
{
    // Pairs of base and exponent: the chain's own laws (bases from 0 to 1 to the 4th and 16th power,
    // 1.122 and 10 to the exponents its X laws give), random bit patterns across the whole range,
    // and the values where powf leaves its main path.
    void powInputs (std::vector<float>& bases, std::vector<float>& exponents)
    {
        const auto add = [&] (float base, float exponent)
        {
            bases.push_back (base);
            exponents.push_back (exponent);
        };

        for (auto u = 0u; u <= bitsOf (1.0f); u += (std::uint32_t) (denseStride * 131))
        {
            const auto x = fromBits (u);
            add (x, 4.0f);
            add (1.0f - x, 16.0f);
            add (1.122f, 11.0f * x + 1.0f);
            add (10.0f, -5.0f * std::sqrt (x) * 0.05f);
        }

        juce::Random random (7);

        for (int i = 0; i < 200000; ++i)
            add (fromBits ((std::uint32_t) random.nextInt()), fromBits ((std::uint32_t) random.nextInt()));

        // Ordinary bases to ordinary exponents, where every lane takes the main path.
        for (int i = 0; i < 200000; ++i)
            add (random.nextFloat() * 100.0f, random.nextFloat() * 20.0f - 10.0f);

        const auto infinity = std::numeric_limits<float>::infinity();
        const auto nan = std::numeric_limits<float>::quiet_NaN();

        for (const auto base : { 0.0f, -0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 0.5f, 1.0e-40f, -1.0e-40f, 1.0e30f, infinity, -infinity, nan })
            for (const auto exponent : { 0.0f, -0.0f, 1.0f, 2.0f, 3.0f, -3.0f, 0.5f, 1.0e-40f, 200.0f, -200.0f, 1.0e30f, infinity, -infinity, nan })
                add (base, exponent);
    }
}

TEST (BlockMath, PowMatchesTheLibraryOnEveryInstructionSet)
{
    std::vector<float> bases, exponents;
    powInputs (bases, exponents);
    std::vector<float> out (bases.size());

    for (const auto set : availableSets())
    {
        SCOPED_TRACE (nameOf (set));
        const UsingSet using_ (set);

        withAndWithoutDenormals ([&]
        {
            // Blocks of changing length, the last of each written in place over its bases.
            int length = 1;

            for (size_t start = 0; start < bases.size(); start += (size_t) length, length = length % 37 + 1)
            {
                const auto n = (int) std::min<size_t> ((size_t) length, bases.size() - start);
                std::copy (bases.begin() + (long) start, bases.begin() + (long) start + n, out.begin() + (long) start);
                auto* target = out.data() + start;
                blockmath::pow (length % 2 == 0 ? target : bases.data() + start, exponents.data() + start, target, n);
            }

            juce::int64 differences = 0;

            for (size_t i = 0; i < bases.size(); ++i)
            {
                const auto expected = std::pow (bases[i], exponents[i]);
                differences += sameBits (out[i], expected) || (std::isnan (out[i]) && std::isnan (expected)) ? 0 : 1;
            }

            EXPECT_EQ (differences, 0);
        });
    }
}

// All 2^32 inputs of tanh through the scalar port and every instruction set's block versions (tanh
// and tanh of tanh), once with
// denormals flushed; takes a minute or two on eight threads. Run it after touching the tanh code:
// tv_unit_tests --gtest_also_run_disabled_tests --gtest_filter='BlockMath.DISABLED_*'
TEST (BlockMath, DISABLED_TanhMatchesTheLibraryOnAllFloats)
{
    for (const auto set : availableSets())
    {
        SCOPED_TRACE (nameOf (set));
        const UsingSet using_ (set);
        std::atomic<juce::int64> differences { 0 };
        std::vector<std::thread> threads;
        constexpr std::uint64_t slices = 8, perSlice = (1ull << 32) / slices, chunk = 4096;

        for (std::uint64_t slice = 0; slice < slices; ++slice)
        {
            threads.emplace_back ([&, slice]
            {
                std::vector<float> in (chunk), out (chunk), twice (chunk);
                juce::int64 local = 0;

                // Once as it comes, once with denormals flushed as on the audio thread.
                for (const auto flushed : { false, true })
                {
                    juce::FloatVectorOperations::disableDenormalisedNumberSupport (flushed);

                    for (auto base = slice * perSlice; base < (slice + 1) * perSlice; base += chunk)
                    {
                        for (std::uint64_t i = 0; i < chunk; ++i)
                            in[i] = fromBits ((std::uint32_t) (base + i));

                        blockmath::tanh (in.data(), out.data(), (int) chunk);
                        blockmath::doubleTanh (in.data(), twice.data(), (int) chunk);

                        for (std::uint64_t i = 0; i < chunk; ++i)
                        {
                            const auto expected = std::tanh (in[i]);
                            local += sameBits (out[i], expected) && sameBits (blockmath::tanh (in[i]), expected)
                                             && sameBits (twice[i], std::tanh (expected))
                                         ? 0 : 1;
                        }
                    }
                }

                juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
                differences += local;
            });
        }

        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (differences.load(), 0);
    }
}

// Every X from 0 to 1 through the chain's four power laws, on every instruction set; a minute or so.
// tv_unit_tests --gtest_also_run_disabled_tests --gtest_filter='BlockMath.DISABLED_*'
TEST (BlockMath, DISABLED_PowMatchesTheLibraryForEveryPadValue)
{
    for (const auto set : availableSets())
    {
        SCOPED_TRACE (nameOf (set));
        const UsingSet using_ (set);
        const juce::ScopedNoDenormals noDenormals;
        constexpr std::uint32_t chunk = 4096;
        std::vector<float> bases (chunk), exponents (chunk), out (chunk);
        juce::int64 differences = 0;

        for (std::uint32_t start = 0; start <= bitsOf (1.0f); start += chunk)
        {
            const auto n = (int) std::min<std::uint32_t> (chunk, bitsOf (1.0f) + 1 - start);

            for (int law = 0; law < 4; ++law)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto x = fromBits (start + (std::uint32_t) i);
                    bases[(size_t) i] = law == 0 ? x : law == 1 ? 1.0f - x : law == 2 ? 1.122f : 10.0f;
                    exponents[(size_t) i] = law == 0 ? 4.0f : law == 1 ? 16.0f : law == 2 ? 11.0f * x + 1.0f : -5.0f * std::sqrt (x) * 0.05f;
                }

                blockmath::pow (bases.data(), exponents.data(), out.data(), n);

                for (int i = 0; i < n; ++i)
                    differences += sameBits (out[(size_t) i], std::pow (bases[(size_t) i], exponents[(size_t) i])) ? 0 : 1;
            }
        }

        EXPECT_EQ (differences, 0);
    }
}
