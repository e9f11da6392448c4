#include "StateLoadBenchmark.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The processors build parameter trees and a settings file, which want JUCE's message manager.
// A benchmark that checks a bound fails the run when the bound is exceeded.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return StateLoadBenchmark::anyBoundExceeded() ? 1 : 0;
}
