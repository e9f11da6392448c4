#include <benchmark/benchmark.h>

#include "InTurn.h"
#include "effect/PluginProcessor.h"
#include "processor/ModPathFormat.h"
#include "support/ParameterSetting.h"
#include "support/ReferenceChain.h"

#include <memory>
#include <vector>

// The whole product against the reference copy of the chain it had before its block-wise rewrite,
// block for block in one run: these machines are noisy, the ratio of the two is not. The reported
// time is the product's; "speedup" is the reference's time over the product's, "realTimeFactor" and
// "referenceRealTimeFactor" are seconds of audio per second of CPU.

namespace
{
    using InTurn::blockSize;
    using InTurn::hostRate;

    enum Load { feedbackOff = 0, feedbackOn = 1, silence = 2, drawnPath = 3 };


    void drawPath (TessaEffectProcessor& processor)
    {
        ModPathFormat::writeNodes (processor.modData, std::vector<juce::Point<float>> { { 0.1f, 0.0f }, { 0.9f, 0.3f }, { 0.6f, 1.0f } });
        processor.generateModPath (false);
    }

    // X at 0.6, so that "fbk" above 0 injects in every sample; the ring modulator on, as by default.
    // Every setting the chain's cost depends on is set here, so that an installed default preset
    // (which a new instance loads) does not choose what is measured.
    void setUp (TessaEffectProcessor& processor, int code, int mode, Load load)
    {
        processor.prepareToPlay (hostRate, blockSize);
        processor.setOversamplingCode (code);

        TestSupport::setParameter (processor, "mode", (float) mode);
        TestSupport::setParameter (processor, "drive", 60.0f);
        TestSupport::setParameter (processor, "freq", 50.0f);
        TestSupport::setParameter (processor, "mix", 60.0f);
        TestSupport::setParameter (processor, "mod", 50.0f);
        TestSupport::setParameter (processor, "tone", 50.0f);
        TestSupport::setParameter (processor, "RM", 1.0f);
        TestSupport::setParameter (processor, "fbk", load == feedbackOn ? 60.0f : 0.0f);
        TestSupport::setParameter (processor, "modOn", load == drawnPath ? 1.0f : 0.0f);

        if (load == drawnPath)
        {
            TestSupport::setParameter (processor, "modRate", 0.0f);
            drawPath (processor);
        }
    }

    juce::AudioBuffer<float> sourceFor (Load load)
    {
        auto source = InTurn::stereoNoise();

        if (load == silence)
            source.clear();

        return source;
    }

    template <typename Processor>
    double timeOneBlock (Processor& processor, juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& source)
    {
        juce::MidiBuffer midi;
        buffer.makeCopyOf (source, true);
        return InTurn::secondsOf ([&]
        {
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        });
    }

    // Arguments: over-sampling code, drive mode, load.
    void productAgainstReference (benchmark::State& state)
    {
        const auto code = (int) state.range (0);
        const auto mode = (int) state.range (1);
        const auto load = (Load) state.range (2);

        reference::TysAudioProcessor before;
        TysAudioProcessor after;
        setUp (before, code, mode, load);
        setUp (after, code, mode, load);

        const auto source = sourceFor (load);
        juce::AudioBuffer<float> buffer (2, blockSize);

        // A quarter of a second first, so the gain, mix and pad ramps have ended.
        for (int block = 0; block < (int) (0.25 * hostRate) / blockSize; ++block)
        {
            timeOneBlock (before, buffer, source);
            timeOneBlock (after, buffer, source);
        }

        const auto totals = InTurn::timeInTurn (state, [&] { return timeOneBlock (before, buffer, source); },
                                                [&] { return timeOneBlock (after, buffer, source); });
        state.counters["referenceRealTimeFactor"] = (double) state.iterations() * blockSize / hostRate / totals.first;
    }

    void codesModesAndLoads (benchmark::internal::Benchmark* benchmark)
    {
        benchmark->ArgNames ({ "code", "mode", "load" })->UseManualTime();

        for (auto load : { feedbackOff, feedbackOn })
            for (auto code : OversamplingCode::all)
                for (int mode = 0; mode < 3; ++mode)
                    benchmark->Args ({ code, mode, load });

        // Silence at 8x, and a drawn path that moves X and Y every host sample at 1x, 2x and 8x.
        for (int mode = 0; mode < 3; ++mode)
            benchmark->Args ({ 3, mode, silence });

        for (auto code : { 0, 1, 3 })
            for (int mode = 0; mode < 3; ++mode)
                benchmark->Args ({ code, mode, drawnPath });
    }

    // Several instances in turn, as in a session: the cost per instance should not grow with their
    // number. Arguments: number of instances, over-sampling code, load.
    void instancesInTurn (benchmark::State& state)
    {
        const auto count = (int) state.range (0);
        const auto code = (int) state.range (1);
        const auto load = (Load) state.range (2);
        std::vector<std::unique_ptr<TysAudioProcessor>> instances;

        for (int i = 0; i < count; ++i)
        {
            instances.push_back (std::make_unique<TysAudioProcessor>());
            setUp (*instances.back(), code, i % 3, load);
        }

        const auto source = sourceFor (load);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            for (auto& instance : instances)
            {
                buffer.makeCopyOf (source, true);
                instance->processBlock (buffer, midi);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
        }

        state.counters["realTimeFactorPerInstance"] = benchmark::Counter ((double) state.iterations() * count * blockSize / hostRate,
                                                                          benchmark::Counter::kIsRate);
    }
}

BENCHMARK (productAgainstReference)->Apply (codesModesAndLoads);
BENCHMARK (instancesInTurn)->ArgNames ({ "instances", "code", "load" })->ArgsProduct ({ { 1, 4, 16 }, { 0, 1, 2, 3 }, { feedbackOff, feedbackOn } });
