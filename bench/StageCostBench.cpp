#include <benchmark/benchmark.h>

#include "effect/PluginProcessor.h"
#include "support/ParameterSetting.h"

#include <array>
#include <cmath>

// The cost of each chain stage per sample at a 96 kHz chain rate (48 kHz with the default 2x), in
// the order the chain runs them. Each benchmark does the per-sample control work the chain does
// for that stage (coefficients from X, Y and the input level) and both channels' audio. The
// "per_sample" counter is the time of one stereo chain sample.

namespace
{
    constexpr double chainRate = 96000.0;
    constexpr int blockSize = 1024;
    const juce::dsp::ProcessSpec chainSpec { chainRate, (juce::uint32) blockSize, 2 };

    // A tone with a moving level and a little noise, and X and Y sweeping once per block, so that
    // every coefficient that follows them really changes from sample to sample.
    struct Signals
    {
        Signals()
        {
            juce::Random random (3);
            const auto twoPi = juce::MathConstants<float>::twoPi;

            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (float) i / (float) blockSize;
                const auto level = 0.5f + 0.4f * std::sin (twoPi * t);
                const auto tone = std::sin (twoPi * 220.0f * (float) i / (float) chainRate);
                left[(size_t) i] = level * tone + 0.05f * (random.nextFloat() - 0.5f);
                right[(size_t) i] = 0.8f * level * tone + 0.05f * (random.nextFloat() - 0.5f);
                mono[(size_t) i] = 0.5f * (left[(size_t) i] + right[(size_t) i]);
                x[(size_t) i] = 0.5f + 0.5f * std::sin (twoPi * t);
                y[(size_t) i] = 0.5f + 0.45f * std::cos (twoPi * t);
            }
        }

        std::array<float, blockSize> left {}, right {}, mono {}, x {}, y {};
    };

    const Signals& signals()
    {
        static const Signals s;
        return s;
    }

    // Where the stages write, so that no result can be optimised away.
    struct Outputs
    {
        std::array<float, blockSize> left {}, right {};

        void publish()
        {
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
            benchmark::ClobberMemory();
        }
    };

    // Samples per second, inverted: printed as time per sample (e.g. "per_sample=250ns").
    void reportPerSample (benchmark::State& state)
    {
        state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
    }

    void driveModes (benchmark::internal::Benchmark* benchmark)
    {
        benchmark->ArgName ("mode")->DenseRange (DriveMode::blaster, DriveMode::nuke);
    }

    // Runs one block of the stage's per-sample work per iteration; beforeBlock runs ahead of each.
    template <typename PerSample, typename BeforeBlock>
    void measurePerSample (benchmark::State& state, PerSample&& perSample, BeforeBlock&& beforeBlock)
    {
        Outputs out;

        for (auto _ : state)
        {
            beforeBlock();

            for (size_t i = 0; i < (size_t) blockSize; ++i)
                perSample (i, out);

            out.publish();
        }

        reportPerSample (state);
    }

    template <typename PerSample>
    void measurePerSample (benchmark::State& state, PerSample&& perSample)
    {
        measurePerSample (state, perSample, [] {});
    }

    // Both drive stages take X and then the two channels.
    template <typename Stage>
    void driveStageCost (benchmark::State& state)
    {
        Stage stage;
        stage.prepare (chainSpec);
        stage.driveMode = (int) state.range (0);
        const auto& in = signals();

        measurePerSample (state, [&] (size_t i, Outputs& out)
        {
            stage.setX (in.x[i]);
            out.left[i] = stage.processSample (0, in.left[i]);
            out.right[i] = stage.processSample (1, in.right[i]);
        });
    }

    void internalFilterCost (benchmark::State& state)
    {
        InternalFilter filter;
        filter.prepare (chainSpec);
        filter.driveMode = (int) state.range (0);
        const auto& in = signals();

        measurePerSample (state, [&] (size_t i, Outputs& out)
        {
            filter.setControls (easeOut (in.x[i]), in.y[i]);
            filter.updateCutoff (in.mono[i]);
            out.left[i] = filter.processSample (0, in.left[i]);
            out.right[i] = filter.processSample (1, in.right[i]);
        });
    }

    void dirtyRingModCost (benchmark::State& state)
    {
        DirtyRingMod ringMod;
        ringMod.prepare (chainSpec);
        ringMod.enabled = true;
        const auto& in = signals();

        measurePerSample (state, [&] (size_t i, Outputs& out)
        {
            ringMod.x = in.x[i];
            ringMod.update();
            ringMod.y = in.y[i];
            const auto gain = ringMod.nextGain (in.mono[i]);
            out.left[i] = in.left[i] * gain;
            out.right[i] = in.right[i] * gain;
        });
    }

    void phaserCost (benchmark::State& state)
    {
        Phaser phaser;
        phaser.prepare (chainSpec);
        phaser.setAmount (0.6f);
        const auto& in = signals();

        measurePerSample (state, [&] (size_t i, Outputs& out)
        {
            phaser.setX (in.x[i]);
            phaser.advance();
            out.left[i] = phaser.processSample (0, in.left[i]);
            out.right[i] = phaser.processSample (1, in.right[i]);
        });
    }

    // Arguments: simple mode (Crusher, Nuke) or Blaster, and a steady tone or one that is always
    // ramping (its laws are recomputed only then).
    void toneStackCost (benchmark::State& state)
    {
        ToneStack tone;
        tone.prepare (chainSpec);
        tone.simpleMode = state.range (0) != 0;
        tone.reset();
        const auto moving = state.range (1) != 0;
        const auto& in = signals();
        auto flip = false;

        measurePerSample (
            state,
            [&] (size_t i, Outputs& out)
            {
                tone.updateTone();
                out.left[i] = tone.processSample (0, in.left[i]);
                out.right[i] = tone.processSample (1, in.right[i]);
            },
            [&]
            {
                // A new target every block keeps the 0.1 s ramp running.
                if (moving)
                    tone.setTone ((flip = ! flip) ? 0.2f : 0.8f);
            });
    }

    // The output peak filter: the gain law and, when the gain moved, new coefficients, every second
    // sample, plus both channels' filtering. A moving X recomputes at every chance; a steady one never.
    void outputPeakFilterCost (benchmark::State& state)
    {
        TysAudioProcessor processor;
        processor.prepareToPlay (chainRate / 2.0, blockSize / 2);
        const auto moving = state.range (0) != 0;
        const auto& in = signals();

        measurePerSample (state, [&] (size_t i, Outputs& out)
        {
            processor.updateOutputFilters (moving ? in.x[i] : 0.7f);
            out.left[i] = processor.outputFilters.getUnchecked (0)->processSingleSampleRaw (in.left[i]);
            out.right[i] = processor.outputFilters.getUnchecked (1)->processSingleSampleRaw (in.right[i]);
        });
    }

    // The whole chain as processBlock runs it between up- and down-sampling: X and Y from the
    // modulation buffer (a moving pad), "fbk", "mod" and "RM" up so that every path works.
    void processAudioBlockCost (benchmark::State& state)
    {
        TysAudioProcessor processor;
        processor.prepareToPlay (chainRate / 2.0, blockSize / 2);

        const std::pair<const char*, float> settings[] = {
            { "mode", (float) state.range (0) }, { "RM", 1.0f }, { "fbk", 60.0f }, { "mod", 60.0f }, { "tone", 40.0f }
        };

        for (const auto& [id, value] : settings)
            TestSupport::setParameter (processor, id, value);

        processor.updateProcessors();

        const auto& in = signals();
        processor.modEnabled = true;

        for (int k = 0; k < blockSize / 2; ++k)
        {
            processor.modBuffer.setSample (0, k, in.x[(size_t) (2 * k)]);
            processor.modBuffer.setSample (1, k, in.y[(size_t) (2 * k)]);
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::dsp::AudioBlock<float> block (buffer);

        for (auto _ : state)
        {
            buffer.copyFrom (0, 0, in.left.data(), blockSize);
            buffer.copyFrom (1, 0, in.right.data(), blockSize);
            processor.processAudioBlock (block);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        reportPerSample (state);
    }
}

BENCHMARK_TEMPLATE (driveStageCost, DistFirstStage)->Apply (driveModes);
BENCHMARK (internalFilterCost)->Apply (driveModes);
BENCHMARK (dirtyRingModCost);
BENCHMARK (phaserCost);
BENCHMARK_TEMPLATE (driveStageCost, DistSecondStage)->Apply (driveModes);
BENCHMARK (toneStackCost)->ArgNames ({ "simple", "moving" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } });
BENCHMARK (outputPeakFilterCost)->ArgName ("moving")->Arg (0)->Arg (1);
BENCHMARK (processAudioBlockCost)->Apply (driveModes);
