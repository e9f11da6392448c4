#include <benchmark/benchmark.h>

#include "effect/PluginProcessor.h"
#include "support/ParameterSetting.h"

#include <array>
#include <cmath>

// The cost of each chain stage per sample at a 96 kHz chain rate (48 kHz with the default 2x), in
// the order the chain runs them, as the chain runs them: in runs of maxRunLength samples, with the
// stage's per-run control work (coefficients from X, Y and the input level) and both channels'
// audio as frames. The "per_sample" counter is the time of one stereo chain sample. The stages'
// sample-by-sample functions (processSample), which the tests use, are not what the chain pays.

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
                const auto index = (size_t) i;
                const auto t = (float) i / (float) blockSize;
                const auto level = 0.5f + 0.4f * std::sin (twoPi * t);
                const auto tone = std::sin (twoPi * 220.0f * (float) i / (float) chainRate);
                left[index] = level * tone + 0.05f * (random.nextFloat() - 0.5f);
                right[index] = 0.8f * level * tone + 0.05f * (random.nextFloat() - 0.5f);
                mono[index] = 0.5f * (left[index] + right[index]);
                x[index] = 0.5f + 0.5f * std::sin (twoPi * t);
                y[index] = 0.5f + 0.45f * std::cos (twoPi * t);
                shapedX[index] = easeOut (x[index]);
                frames[2 * index] = left[index];
                frames[2 * index + 1] = right[index];
                xFrames[2 * index] = xFrames[2 * index + 1] = x[index];
            }
        }

        std::array<float, blockSize> left {}, right {}, mono {}, x {}, y {}, shapedX {};
        std::array<float, 2 * blockSize> frames {}, xFrames {};
    };

    const Signals& signals()
    {
        static const Signals s;
        return s;
    }

    // Samples per second, inverted: printed as time per sample (e.g. "per_sample=250ns").
    void reportPerSample (benchmark::State& state)
    {
        state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
    }

    void driveModes (benchmark::internal::Benchmark* benchmark)
    {
        benchmark->ArgName ("mode")->DenseRange (0, 2);
    }

    // Runs the block in runs; perRun (first, numFrames, frames) gets the run's first sample and
    // its frames, which it may overwrite.
    template <typename PerRun>
    void measureRuns (benchmark::State& state, PerRun&& perRun)
    {
        std::array<float, 2 * blockSize> frames {};

        for (auto _ : state)
        {
            frames = signals().frames;

            for (int first = 0; first < blockSize; first += maxRunLength)
                perRun (first, std::min (maxRunLength, blockSize - first), frames.data() + 2 * first);

            benchmark::DoNotOptimize (frames.data());
            benchmark::ClobberMemory();
        }

        reportPerSample (state);
    }

    void firstStageCost (benchmark::State& state)
    {
        DistFirstStage stage;
        stage.prepare (chainSpec);
        stage.driveMode = (int) state.range (0);
        const auto& in = signals();

        measureRuns (state, [&] (int first, int n, float* frames)
        {
            stage.processFrames (in.xFrames.data() + 2 * first, frames, frames, n);
        });
    }

    void internalFilterCost (benchmark::State& state)
    {
        InternalFilter filter;
        filter.prepare (chainSpec);
        filter.driveMode = (int) state.range (0);
        const auto& in = signals();

        measureRuns (state, [&] (int first, int n, float* frames)
        {
            filter.updateCutoffs (in.mono.data() + first, in.shapedX.data() + first, in.y.data() + first, n);
            auto runState = filter.beginRun();

            for (int i = 0; i < n; ++i)
                storePair (frames + 2 * i, filter.step (i, loadPair (frames + 2 * i), runState));

            filter.endRun (runState);
        });
    }

    void dirtyRingModCost (benchmark::State& state)
    {
        DirtyRingMod ringMod;
        ringMod.prepare (chainSpec);
        ringMod.enabled = true;
        const auto& in = signals();
        std::array<float, maxRunLength> gains {};

        measureRuns (state, [&] (int first, int n, float* frames)
        {
            ringMod.computeGains (in.mono.data() + first, in.x.data() + first, in.y.data() + first, gains.data(), n);

            for (int i = 0; i < n; ++i)
                storePair (frames + 2 * i, loadPair (frames + 2 * i) * splat (gains[(size_t) i]));
        });
    }

    void phaserCost (benchmark::State& state)
    {
        Phaser phaser;
        phaser.prepare (chainSpec);
        phaser.setAmount (0.6f);
        const auto& in = signals();

        measureRuns (state, [&] (int first, int n, float* frames)
        {
            phaser.advanceRun (in.x.data() + first, n);
            auto runState = phaser.beginRun();

            for (int i = 0; i < n; ++i)
                storePair (frames + 2 * i, phaser.step (i, loadPair (frames + 2 * i), runState));

            phaser.endRun (runState);
        });
    }

    void secondStageCost (benchmark::State& state)
    {
        DistSecondStage stage;
        stage.prepare (chainSpec);
        stage.driveMode = (int) state.range (0);
        const auto& in = signals();

        measureRuns (state, [&] (int first, int n, float* frames)
        {
            stage.setControls (in.x.data() + first, n);
            stage.shapeFrames (frames, n);
            auto output = stage.beginOutput();

            for (int i = 0; i < n; ++i)
                storePair (frames + 2 * i, stage.outputStep (i, loadPair (frames + 2 * i), output));

            stage.endOutput (output);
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
        auto flip = false;

        measureRuns (state, [&] (int first, int n, float* frames)
        {
            // A new target every block keeps the 0.1 s ramp running.
            if (moving && first == 0)
                tone.setTone ((flip = ! flip) ? 0.2f : 0.8f);

            tone.updateRun (n);
            auto runState = tone.beginRun();

            for (int i = 0; i < n; ++i)
                storePair (frames + 2 * i, tone.step (i, loadPair (frames + 2 * i), runState));

            tone.endRun (runState);
        });
    }

    // The whole chain as processBlock runs it between up- and down-sampling: X and Y from the
    // modulation buffer (a moving pad), "mod" and "RM" up; "fbk" at 60 % (which injects wherever X
    // is above 0.5) or at 0.
    void processAudioBlockCost (benchmark::State& state)
    {
        TysAudioProcessor processor;
        processor.prepareToPlay (chainRate / 2.0, blockSize / 2);

        const std::pair<const char*, float> settings[] = { { "mode", (float) state.range (0) },
                                                           { "RM", 1.0f },
                                                           { "fbk", state.range (1) != 0 ? 60.0f : 0.0f },
                                                           { "mod", 60.0f },
                                                           { "tone", 40.0f } };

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

BENCHMARK (firstStageCost)->Apply (driveModes);
BENCHMARK (internalFilterCost)->Apply (driveModes);
BENCHMARK (dirtyRingModCost);
BENCHMARK (phaserCost);
BENCHMARK (secondStageCost)->Apply (driveModes);
BENCHMARK (toneStackCost)->ArgNames ({ "simple", "moving" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } });
BENCHMARK (processAudioBlockCost)->ArgNames ({ "mode", "feedback" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });
