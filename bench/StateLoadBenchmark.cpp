#include "StateLoadBenchmark.h"

#include "support/HostStates.h"
#include "support/PassThroughProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>

// Loading the states and presets that once stalled the host for seconds (nearly 1 MiB of path
// nodes, of attributes or of elements the format does not know) and the costliest ones that the
// reader still takes in (the most names it lets through, the longest text). Each load must take
// less than loadTimeBound on the message thread; a slower one fails the benchmark and tv_bench's
// exit code, so a return of JUCE's quadratic name handling shows in CI.
namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr auto loadTimeBound = std::chrono::milliseconds (100);

    std::atomic<bool> anyBoundExceeded { false };

    // Times each load by hand, so the bound is checked against the slowest one.
    template <typename Load>
    void measureLoads (benchmark::State& state, Load&& load)
    {
        auto slowest = Clock::duration::zero();

        for (auto _ : state)
        {
            const auto start = Clock::now();
            load();
            const auto elapsed = Clock::now() - start;

            slowest = std::max (slowest, elapsed);
            state.SetIterationTime (std::chrono::duration<double> (elapsed).count());
        }

        const auto slowestMs = std::chrono::duration<double, std::milli> (slowest).count();
        state.counters["slowest_ms"] = slowestMs;

        if (slowest > loadTimeBound)
        {
            anyBoundExceeded = true;
            const auto message = "slowest load " + std::to_string (slowestMs) + " ms, above the bound of "
                               + std::to_string (loadTimeBound.count()) + " ms";
            state.SkipWithError (message.c_str());
        }
    }

    void loadHostState (benchmark::State& state, const juce::MemoryBlock& block)
    {
        PassThroughProcessor processor;
        measureLoads (state, [&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
    }

    void hostStateWithPathNodes (benchmark::State& state)
    {
        loadHostState (state, TestSupport::hostBlock (TestSupport::stateWithPathNodes ((int) state.range (0))));
    }

    void hostStateWithUnknownPathAttributes (benchmark::State& state)
    {
        loadHostState (state, TestSupport::hostBlock (TestSupport::stateWithUnknownPathAttributes ((int) state.range (0))));
    }

    void hostStateWithUnknownElements (benchmark::State& state)
    {
        loadHostState (state, TestSupport::hostBlock (TestSupport::stateWithUnknownNames ((int) state.range (0), 0)));
    }

    void hostStateAtTheReaderBounds (benchmark::State& state)
    {
        loadHostState (state, TestSupport::hostBlock (TestSupport::stateAtTheReaderBounds()));
    }

    void hostStateWithALongPresetPath (benchmark::State& state)
    {
        loadHostState (state, TestSupport::hostBlock (TestSupport::stateWithALongPresetPath()));
    }

    // A preset file is read as the host state is, whatever its wrapping: the state's own text on
    // one line is one.
    void presetFileWithPathNodes (benchmark::State& state)
    {
        const juce::TemporaryFile file (".brvx");
        file.getFile().replaceWithText (TestSupport::stateWithPathNodes ((int) state.range (0)));

        PassThroughProcessor processor;
        measureLoads (state, [&] { processor.loadPreset (file.getFile()); });
    }
}

BENCHMARK (hostStateWithPathNodes)->Arg (37000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (hostStateWithUnknownPathAttributes)->Arg (60000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (presetFileWithPathNodes)->Arg (37000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (hostStateWithUnknownElements)->Arg (60000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (hostStateAtTheReaderBounds)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (hostStateWithALongPresetPath)->UseManualTime()->Unit (benchmark::kMillisecond);

bool StateLoadBenchmark::anyBoundExceeded()
{
    return ::anyBoundExceeded.load();
}
