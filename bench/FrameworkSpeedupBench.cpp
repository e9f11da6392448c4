#include "InTurn.h"
#include "processor/DelayHistory.h"
#include "processor/DryWetMixer.h"
#include "processor/LoudnessMeter.h"
#include "support/ReferenceLoudnessMeter.h"

// The host path's block-wise parts against what they replaced, block for block in one run (these
// machines are noisy, the ratio is not): the loudness meter against its reference copy, the dry/wet
// mixer and the bypass delay against JUCE's DryWetMixer and DelayLine. The reported time is the new
// one's; "speedup" is the old time over the new.

namespace
{
    using InTurn::blockSize;
    using InTurn::hostRate;
    using InTurn::secondsOf;

    constexpr int maxLatency = 240;

    // Arguments: the number of meters (2: the input and output meters of the host path, measured
    // together), and 1 when 40 s of signal have been measured first, so that all twenty windows run.
    void loudnessMeterAgainstReference (benchmark::State& state)
    {
        const auto numMeters = (int) state.range (0);
        const juce::dsp::ProcessSpec spec { hostRate, (juce::uint32) blockSize, 2 };
        reference::LoudnessMeter beforeIn, beforeOut;
        LoudnessMeter afterIn, afterOut;

        for (auto* meter : { &beforeIn, &beforeOut })
            meter->prepare (spec);

        for (auto* meter : { &afterIn, &afterOut })
            meter->prepare (spec);

        auto input = InTurn::stereoNoise();
        auto output = InTurn::stereoNoise();
        output.applyGain (0.7f);
        const juce::dsp::AudioBlock<float> inputBlock (input), outputBlock (output);

        auto measureBefore = [&]
        {
            beforeIn.processBlock (inputBlock);

            if (numMeters == 2)
                beforeOut.processBlock (outputBlock);
        };

        auto measureAfter = [&]
        {
            if (numMeters == 2)
            {
                afterIn.takeBlock (inputBlock);
                afterOut.takeBlock (outputBlock);
                LoudnessMeter::measureTogether (afterIn, afterOut);
            }
            else
            {
                afterIn.processBlock (inputBlock);
            }
        };

        if (state.range (1) == 1)
        {
            for (int i = 0; i < (int) (40.0 * hostRate) / blockSize; ++i)
            {
                measureBefore();
                measureAfter();
            }
        }

        InTurn::timeInTurn (state, [&] { return secondsOf (measureBefore); }, [&]
        {
            const auto seconds = secondsOf (measureAfter);
            benchmark::DoNotOptimize (afterIn.smoothedLevel);
            return seconds;
        });
    }

    // Argument: the wet latency in samples. A push and a mix per block, the mix held.
    void dryWetMixerAgainstJuce (benchmark::State& state)
    {
        const juce::dsp::ProcessSpec spec { hostRate, (juce::uint32) blockSize, 2 };
        juce::dsp::DryWetMixer<float> before (maxLatency);
        DryWetMixer after (maxLatency);

        before.setMixingRule (juce::dsp::DryWetMixingRule::sin3dB);
        after.setMixingRule (juce::dsp::DryWetMixingRule::sin3dB);
        before.prepare (spec);
        after.prepare (spec);
        before.setWetLatency ((float) state.range (0));
        after.setWetLatency ((float) state.range (0));
        before.setWetMixProportion (0.6f);
        after.setWetMixProportion (0.6f);
        before.reset();
        after.reset();

        const auto dry = InTurn::stereoNoise();
        juce::AudioBuffer<float> wet (2, blockSize);
        auto timeOneBlock = [&] (auto& mixer)
        {
            wet.makeCopyOf (dry, true);
            const auto seconds = secondsOf ([&]
            {
                mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (dry));
                mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));
            });
            benchmark::DoNotOptimize (wet.getReadPointer (0));
            return seconds;
        };

        InTurn::timeInTurn (state, [&] { return timeOneBlock (before); }, [&] { return timeOneBlock (after); });
    }

    // Argument: the delay in samples. Fed with the output discarded, as while the effect runs.
    void bypassDelayAgainstJuce (benchmark::State& state)
    {
        const juce::dsp::ProcessSpec spec { hostRate, (juce::uint32) blockSize, 2 };
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> before (maxLatency);
        WholeSampleDelay after (maxLatency);
        before.prepare (spec);
        after.prepare (spec);
        before.setDelay ((float) state.range (0));
        after.setDelay ((float) state.range (0));

        const auto source = InTurn::stereoNoise();
        InTurn::timeInTurn (state, [&]
        {
            return secondsOf ([&]
            {
                for (int channel = 0; channel < 2; ++channel)
                {
                    const auto* samples = source.getReadPointer (channel);

                    for (int i = 0; i < blockSize; ++i)
                    {
                        before.pushSample (channel, samples[i]);
                        benchmark::DoNotOptimize (before.popSample (channel));
                    }
                }
            });
        },
        [&]
        {
            return secondsOf ([&]
            {
                for (int channel = 0; channel < 2; ++channel)
                    after.process (channel, source.getReadPointer (channel), nullptr, blockSize);
            });
        });
    }
}

BENCHMARK (loudnessMeterAgainstReference)->ArgNames ({ "meters", "allWindows" })->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->UseManualTime();
BENCHMARK (dryWetMixerAgainstJuce)->ArgName ("latency")->Arg (0)->Arg (3)->Arg (240)->UseManualTime();
BENCHMARK (bypassDelayAgainstJuce)->ArgName ("delay")->Arg (3)->Arg (240)->UseManualTime();
