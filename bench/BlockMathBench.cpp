/*
 * Each block benchmark builds its input and output vectors first, then hands perElement a lambda
 * that runs one blockmath call over the whole block, so allocation and random numbers stay outside
 * the timed loop. perElement switches blockmath to the instruction set named by the benchmark's
 * argument, times the lambda and switches back. The two scalar tanh benchmarks loop over the
 * elements themselves and select no set. All of them report the same per_element counter, so their
 * results can be compared directly.
 */
#include <benchmark/benchmark.h>

#include "effect/BlockMath.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

// Time per element of the block math on each instruction set, beside the library call it replaces.
namespace
{
    constexpr int blockSize = 512;

    // The fixed seed makes each call with the same bounds return the same numbers, so the three
    // benchmarks over -3 to 3 work on identical input.
    std::vector<float> values (float low, float high)
    {
        juce::Random random (5);
        std::vector<float> v (blockSize);

        for (auto& x : v)
            x = low + (high - low) * random.nextFloat();

        return v;
    }

    // Reads range (0), so a benchmark that calls this must be registered with a set argument.
    template <typename Function>
    void perElement (benchmark::State& state, Function&& function)
    {
        const auto set = (blockmath::InstructionSet) state.range (0);

        if (! blockmath::isAvailable (set))
        {
            // The return has to follow, as SkipWithError only marks the run and does not leave the
            // function.
            state.SkipWithError ("instruction set not available");
            return;
        }

        // The selection outlives this call, so it is put back after the loop; otherwise later
        // benchmarks would start on this one's set.
        const auto original = blockmath::activeInstructionSet();
        blockmath::useInstructionSet (set);

        for (auto _ : state)
            function();

        blockmath::useInstructionSet (original);
        // The rate counts 512 elements per iteration and kInvert turns it into time per element:
        // an iteration of 1.024 us gives 2 ns.
        state.counters["per_element"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void tanhBlock (benchmark::State& state)
    {
        const auto in = values (-3.0f, 3.0f);
        std::vector<float> out (blockSize);
        perElement (state, [&] { blockmath::tanh (in.data(), out.data(), blockSize); benchmark::DoNotOptimize (out.data()); });
    }

    void doubleTanhBlock (benchmark::State& state)
    {
        // Most of these values lie beyond about 9 in magnitude, where tanh rounds to 1 or -1 in
        // float.
        const auto in = values (-30.0f, 30.0f);
        std::vector<float> out (blockSize);
        perElement (state, [&] { blockmath::doubleTanh (in.data(), out.data(), blockSize); benchmark::DoNotOptimize (out.data()); });
    }

    void midiToHzBlock (benchmark::State& state)
    {
        const auto in = values (1.0f, 132.0f);
        std::vector<float> out (blockSize);
        perElement (state, [&] { blockmath::midiToHz (in.data(), out.data(), blockSize); benchmark::DoNotOptimize (out.data()); });
    }

    void onePoleGainsBlock (benchmark::State& state)
    {
        const auto in = values (20.0f, 18000.0f);
        std::vector<float> out (blockSize);
        perElement (state, [&] { blockmath::onePoleGains (in.data(), out.data(), blockSize, 384000.0); benchmark::DoNotOptimize (out.data()); });
    }

    // The chain's power laws: bases from 0 to 1 to the 16th; on SSE2 this is the library's loop.
    void powBlock (benchmark::State& state)
    {
        const auto bases = values (0.0f, 1.0f);
        const std::vector<float> exponents ((size_t) blockSize, 16.0f);
        std::vector<float> out (blockSize);
        perElement (state, [&] { blockmath::pow (bases.data(), exponents.data(), out.data(), blockSize); benchmark::DoNotOptimize (out.data()); });
    }

    void libraryTanh (benchmark::State& state)
    {
        const auto in = values (-3.0f, 3.0f);
        std::vector<float> out (blockSize);

        for (auto _ : state)
        {
            for (int i = 0; i < blockSize; ++i)
                out[(size_t) i] = std::tanh (in[(size_t) i]);

            // Marks the results as used, so the compiler cannot drop the loop that computes them.
            benchmark::DoNotOptimize (out.data());
        }

        state.counters["per_element"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    // Calls the one-value overload per element, which separates the gain of the formula from that
    // of working block-wise.
    void scalarTanhPort (benchmark::State& state)
    {
        const auto in = values (-3.0f, 3.0f);
        std::vector<float> out (blockSize);

        for (auto _ : state)
        {
            for (int i = 0; i < blockSize; ++i)
                out[(size_t) i] = blockmath::tanh (in[(size_t) i]);

            benchmark::DoNotOptimize (out.data());
        }

        state.counters["per_element"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void instructionSets (benchmark::internal::Benchmark* benchmark)
    {
        // set: 0 SSE2, 1 AVX2, 2 AVX-512.
        benchmark->ArgName ("set")->Arg ((int) blockmath::InstructionSet::sse2)->Arg ((int) blockmath::InstructionSet::avx2)
                 ->Arg ((int) blockmath::InstructionSet::avx512);
    }
}

BENCHMARK (libraryTanh);
BENCHMARK (scalarTanhPort);
// Apply adds one run per instruction set, supplying the argument perElement reads.
BENCHMARK (tanhBlock)->Apply (instructionSets);
BENCHMARK (doubleTanhBlock)->Apply (instructionSets);
BENCHMARK (midiToHzBlock)->Apply (instructionSets);
BENCHMARK (onePoleGainsBlock)->Apply (instructionSets);
BENCHMARK (powBlock)->Apply (instructionSets);
