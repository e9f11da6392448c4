#include <gtest/gtest.h>

#include "support/ParameterSetting.h"
#include "support/PassThroughProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr float level = 0.5f;

    // Checks from inside the chain that the block it is handed matches the spec it was last prepared
    // with; a block processed half-way through a rebuild would not.
    struct CheckingProcessor : public PassThroughProcessor
    {
        void prepareProcessors (juce::dsp::ProcessSpec& spec) override
        {
            PassThroughProcessor::prepareProcessors (spec);
            ++generation;
        }

        void processAudioBlock (juce::dsp::AudioBlock<float>& block) override
        {
            PassThroughProcessor::processAudioBlock (block);

            const auto factor = (size_t) oversamplingFactor;
            const auto consistent = block.getNumChannels() == 2
                                 && block.getNumSamples() == (size_t) currentHostBlock * factor
                                 && preparedSpec.sampleRate == hostSampleRate * (double) factor
                                 && preparedSpec.maximumBlockSize == (juce::uint32) hostBlockSize * factor;

            if (! consistent)
                ++inconsistentChainBlocks;

            generationSeen = generation;
        }

        // Written by the rebuild and read by the chain, both only while audioBusyFlag is held.
        int generation = 0;

        // The audio thread's own.
        int currentHostBlock = 0;
        int generationSeen = 0;
        int inconsistentChainBlocks = 0;
    };

    enum class BlockKind
    {
        silent,
        settling,
        steady,
        wrong
    };

    // A constant input leaves the pass-through chain as the same constant at every factor and mix,
    // once its filters have settled after a rebuild; bypassed, it comes through unchanged.
    BlockKind classify (const juce::AudioBuffer<float>& buffer, bool bypassed, bool settled)
    {
        auto silent = true;
        auto steady = true;
        auto bounded = true;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto sample = buffer.getSample (channel, i);
                silent = silent && sample == 0.0f;
                steady = steady && (bypassed ? sample == level : std::abs (sample - level) < 1.0e-3f);
                bounded = bounded && std::isfinite (sample) && std::abs (sample) < 2.0f * level;
            }
        }

        if (silent)
            return BlockKind::silent;

        if (steady)
            return BlockKind::steady;

        return ! bypassed && ! settled && bounded ? BlockKind::settling : BlockKind::wrong;
    }
}

TEST (AudioPathStressTest, RebuildsAndParameterChangesDuringProcessingNeverTearABlock)
{
    CheckingProcessor processor;
    processor.prepareToPlay (hostRate, blockSize);
    processor.setOversamplingCode (1);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Fills the bypass delay and lets the filters settle before the threads meet.
    for (int i = 0; i < 8; ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), level, blockSize);

        processor.currentHostBlock = blockSize;
        processor.processBlock (buffer, midi);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocksDone { 0 };
    int counts[4] = {};

    std::thread audioThread ([&]
    {
        juce::Random random (7);
        auto lastGeneration = processor.generationSeen;
        auto samplesSinceRebuild = 0;

        while (! stop.load())
        {
            const auto length = random.nextInt (4) == 0 ? 1 + random.nextInt (blockSize) : blockSize;
            const auto bypassed = random.nextInt (6) == 0;
            buffer.setSize (2, length, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), level, length);

            processor.currentHostBlock = length;

            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            if (processor.generationSeen != lastGeneration)
            {
                lastGeneration = processor.generationSeen;
                samplesSinceRebuild = 0;
            }

            // The over-sampler's filters have forgotten the reset once a few hundred samples went through.
            const auto kind = classify (buffer, bypassed, samplesSinceRebuild >= 1024);
            ++counts[(int) kind];

            if (! bypassed && kind != BlockKind::silent)
                samplesSinceRebuild += length;

            blocksDone.fetch_add (1);
        }
    });

    const char* parameters[] { "mix", "mainOn", "modOn", "modRate", "mode", "RM", "drive", "freq", "mod", "tone", "fbk" };
    juce::Random random (11);

    for (int round = 0; round < 600; ++round)
    {
        processor.setOversamplingCode (OversamplingCode::all[(size_t) random.nextInt ((int) OversamplingCode::all.size())]);

        for (int change = 0; change < 4; ++change)
            TestSupport::setNormalisedParameter (processor, parameters[random.nextInt (11)], random.nextFloat());

        if (round % 5 == 0)
            processor.meterResetRequest.store (true);

        // Lets the audio thread run a few blocks between two rebuilds.
        const auto target = blocksDone.load() + 1 + random.nextInt (8);

        while (blocksDone.load() < target)
            std::this_thread::yield();
    }

    stop.store (true);
    audioThread.join();

    EXPECT_EQ (processor.inconsistentChainBlocks, 0);
    EXPECT_EQ (counts[(int) BlockKind::wrong], 0) << counts[(int) BlockKind::silent] << " silent, "
                                                  << counts[(int) BlockKind::settling] << " settling, "
                                                  << counts[(int) BlockKind::steady] << " steady blocks";
    EXPECT_GT (counts[(int) BlockKind::steady], 0);
    EXPECT_FALSE (processor.audioBusyFlag.load());
    EXPECT_FALSE (processor.oversamplerRebuilding.load());
}
