#include "support/ParameterSetting.h"
#include "support/PassThroughProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr int audioBlocks = 30000;

    // Generation g is drawn with every node at (v, v), v = (2g + 1) / 2^20: exact in float, so a
    // played sample is exactly v on X and 1 - v on Y. A path mixing two generations plays values
    // between them, off this grid, and the block would not hold one value throughout.
    constexpr float gridScale = 1048576.0f;
    constexpr int lastGeneration = 1 << 18;

    float generationValue (int generation)
    {
        return static_cast<float> (2 * generation + 1) / gridScale;
    }

    // The generation a played X belongs to, or -1 when it belongs to none.
    int generationOf (float x)
    {
        const auto scaled = x * gridScale;
        const auto odd = static_cast<int> (scaled);

        if (static_cast<float> (odd) != scaled || odd % 2 != 1)
            return -1;

        return (odd - 1) / 2;
    }

    int pointCountOf (int generation)
    {
        return 2 + generation % (TessaEffectProcessor::maxModPoints - 1);
    }

    void writeTree (juce::ValueTree& tree, int generation)
    {
        const auto count = pointCountOf (generation);
        const auto value = static_cast<double> (generationValue (generation));
        ModPathFormat::writeNodes (tree, std::vector<juce::Point<double>> (static_cast<size_t> (count), { value, value }));
    }

    // A fast host tempo moves the position over many links, so a torn path would be played.
    class FastPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (960.0);
            info.setIsPlaying (false);
            return info;
        }
    };

    struct AudioThreadFindings
    {
        int samplesOutsideAnyGeneration = 0;
        int blocksMixingGenerations = 0;
        int generationsGoingBack = 0;
        int generationsPlayed = 0;
    };
}

TEST (ModulationHandOverStressTest, AudioThreadPlaysOnlyCompletePathsWhileTheMessageThreadHandsOverAndLoads)
{
    PassThroughProcessor processor;
    FastPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);

    // "1/16" in "Link" mode: one link per 0.25 beats.
    TestSupport::setParameter (processor, "modRate", 0.0f);
    processor.modRateMode = ModRateMode::link;
    processor.modSettingsPending = true;

    // Without smoothing every played value is a path value, not a blend of two paths.
    processor.pointSmoothing = 1.0f;

    int generation = 0;
    writeTree (processor.modData, generation);
    processor.generateModPath (false);

    std::atomic<bool> audioFinished { false };
    AudioThreadFindings findings;

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int previousGeneration = -1;

        for (int block = 0; block < audioBlocks; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);

            const auto* xs = processor.modBuffer.getReadPointer (0);
            const auto* ys = processor.modBuffer.getReadPointer (1);
            const auto blockGeneration = generationOf (xs[0]);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto sampleGeneration = generationOf (xs[i]);

                if (sampleGeneration < 0 || ys[i] != 1.0f - xs[i])
                    ++findings.samplesOutsideAnyGeneration;
                else if (sampleGeneration != blockGeneration)
                    ++findings.blocksMixingGenerations;
            }

            if (blockGeneration >= 0 && blockGeneration != previousGeneration)
            {
                if (blockGeneration < previousGeneration)
                    ++findings.generationsGoingBack;

                ++findings.generationsPlayed;
                previousGeneration = blockGeneration;
            }
        }

        audioFinished = true;
    });

    std::mt19937 random (7);

    for (int iteration = 0; ! audioFinished.load(); ++iteration)
    {
        // A state load replaces the path even while one is pending; the editor waits until the
        // audio thread has taken the last one.
        const auto stateLoad = iteration % 3 == 0;

        if (generation < lastGeneration && (stateLoad || ! processor.modPathPending.load()))
        {
            writeTree (processor.modData, ++generation);
            processor.generateModPath (stateLoad && random() % 2 == 0);
        }

        if (iteration % 50 == 0)
        {
            processor.modDirection = static_cast<int> (random() % 4);
            processor.modSettingsPending = true;
        }

        std::this_thread::yield();
    }

    audioThread.join();
    processor.setPlayHead (nullptr);

    EXPECT_EQ (findings.samplesOutsideAnyGeneration, 0);
    EXPECT_EQ (findings.blocksMixingGenerations, 0);
    EXPECT_EQ (findings.generationsGoingBack, 0);
    EXPECT_GT (findings.generationsPlayed, 10);
}
