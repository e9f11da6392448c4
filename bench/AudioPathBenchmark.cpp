#include "InTurn.h"
#include "effect/PluginProcessor.h"
#include "support/ParameterSetting.h"
#include "support/PassThroughProcessor.h"
#include "support/ReferenceChain.h"

namespace
{
    using InTurn::blockSize;
    using InTurn::hostRate;

    // One stereo block of processBlock at an over-sampling code. PassThroughProcessor gives the
    // framework's own cost (gains, meters, over-sampling, mix); TysAudioProcessor adds the chain,
    // reference::TysAudioProcessor the chain as it was before its block-wise rewrite.
    template <typename Processor>
    void processBlockAtCode (benchmark::State& state)
    {
        const auto code = (int) state.range (0);

        Processor processor;
        processor.prepareToPlay (hostRate, blockSize);
        processor.setOversamplingCode (code);

        // Moves a framework and an effect parameter so the first block re-reads both, as a host
        // session would soon after loading.
        for (const auto* id : { "mix", "drive" })
            TestSupport::setParameter (processor, id, 60.0f);

        const auto source = InTurn::stereoNoise();
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        // A quarter of a second first, so the gain and mix ramps have ended.
        for (int block = 0; block < (int) (0.25 * hostRate) / blockSize; ++block)
        {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
        }

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        // Seconds of audio per second of CPU.
        state.counters["realTimeFactor"] = benchmark::Counter ((double) state.iterations() * blockSize / hostRate,
                                                               benchmark::Counter::kIsRate);
    }

    void allCodes (benchmark::internal::Benchmark* benchmark)
    {
        benchmark->ArgName ("code");

        for (auto code : OversamplingCode::all)
            benchmark->Arg (code);
    }
}

BENCHMARK_TEMPLATE (processBlockAtCode, PassThroughProcessor)->Apply (allCodes);
BENCHMARK_TEMPLATE (processBlockAtCode, TysAudioProcessor)->Apply (allCodes);
BENCHMARK_TEMPLATE (processBlockAtCode, reference::TysAudioProcessor)->Apply (allCodes);
