/*
 * Proves that the audio callbacks neither allocate nor free memory while a host and an editor keep
 * changing things around them. A BetweenBlocks object makes those changes before each block,
 * outside the counted scope, and a ScopedCount then counts what the processing call does on the
 * same thread. The fixture runs this for both processors with each over-sampling code, after
 * warm-up blocks where first-time allocations may happen. A separate test at the end checks the
 * counter itself, since a counter that missed allocations would let the others pass.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "effect/PluginProcessor.h"
#include "support/PassThroughProcessor.h"

#include <atomic>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    enum class Product
    {
        passThrough,
        tys
    };

    std::unique_ptr<TessaEffectProcessor> makeProcessor (Product product)
    {
        if (product == Product::tys)
            return std::make_unique<TysAudioProcessor>();

        return std::make_unique<PassThroughProcessor>();
    }

    // A host that plays at a steady tempo and sometimes jumps, as on a loop or a locate.
    struct PlayingHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setBpm (128.0);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
            info.setPpqPosition (ppq);
            info.setTimeInSamples (samples);
            return info;
        }

        void advance (int numSamples)
        {
            samples += numSamples;
            // Quarter notes per second times the block's seconds: 512 samples at 48 kHz and 128
            // BPM add about 0.0228.
            ppq += 128.0 / 60.0 * numSamples / hostRate;
        }

        bool playing = true;
        double ppq = 0.0;
        juce::int64 samples = 0;
    };

    // What a host and an editor do between two blocks: automation of any parameter, a meter reset,
    // new playback settings, transport changes and a shorter block now and then.
    struct BetweenBlocks
    {
        void operator() (TessaEffectProcessor& processor, juce::AudioBuffer<float>& buffer, int block)
        {
            auto& parameters = processor.getParameters();
            // Walks through the parameters one per block, so with thirteen of them each is
            // automated once in thirteen blocks.
            auto* parameter = parameters[block % parameters.size()];
            parameter->setValueNotifyingHost (random.nextFloat());

            // The periods 7, 11, 13, 17 and 19 are primes, so the events drift against each other
            // and meet in changing combinations. Each of them happens at least twice within the 40
            // warm-up blocks.
            if (block % 7 == 3)
                processor.meterResetRequest.store (true);

            if (block % 11 == 5)
            {
                // Blocks 5, 16, 27 and 38 give directions 1, 0, 3 and 2, so the warm-up goes
                // through the four directions.
                processor.modDirection.store (block % 4);
                processor.modRateMode.store (block % 2);
                // Raised after the two values are stored, so a reader that sees the flag also
                // finds the new settings.
                processor.modSettingsPending.store (true);
            }

            if (block % 13 == 0)
                processor.modPositionSync.store (! processor.modPositionSync.load());

            if (block % 17 == 8)
                head.playing = ! head.playing;

            if (block % 19 == 4)
                head.ppq += 8.0;

            // The last argument keeps the existing memory when the size shrinks to 100 or returns
            // to 512, so the buffer is not allocated anew from block to block.
            buffer.setSize (2, block % 5 == 2 ? 100 : blockSize, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (channel, i, 0.5f * random.nextFloat() - 0.25f);

            head.advance (buffer.getNumSamples());
        }

        PlayingHead head;
        // A fixed seed makes each run use the same values, so a failure can be repeated.
        juce::Random random { 42 };
    };

    std::string nameOf (Product product)
    {
        return product == Product::tys ? "Tys" : "PassThrough";
    }

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace
    // as the enum.
    void PrintTo (Product product, std::ostream* stream)
    {
        *stream << nameOf (product);
    }
}

class RealtimeSafetyTest : public ::testing::TestWithParam<std::tuple<Product, int>>
{
protected:
    void SetUp() override
    {
        processor = makeProcessor (std::get<0> (GetParam()));
        processor->setPlayHead (&between.head);
        processor->prepareToPlay (hostRate, blockSize);
        // Set here, outside the counted scope, because changing the over-sampling may allocate.
        processor->setOversamplingCode (std::get<1> (GetParam()));
    }

    void TearDown() override
    {
        // Detaches the play head, which belongs to the fixture and not to the processor.
        processor->setPlayHead (nullptr);
    }

    // Runs blocks with everything that may happen between them; every seventh block is bypassed.
    // Returns the allocations and frees the processing calls made.
    AllocationCounter::Counts runBlocks (int numBlocks)
    {
        AllocationCounter::Counts total;

        // The block number is a member and carries on across calls, so a later run continues the
        // event pattern instead of repeating its start.
        for (int i = 0; i < numBlocks; ++i, ++block)
        {
            between (*processor, buffer, block);

            // Counting begins only after the changes above, so what the host side allocates is
            // left out.
            const AllocationCounter::ScopedCount count;

            if (block % 7 == 6)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);

            total.allocations += count.counts().allocations;
            total.deallocations += count.counts().deallocations;
        }

        return total;
    }

    // Declared before the processor and therefore destroyed after it, as the processor holds a
    // pointer to the play head in here.
    BetweenBlocks between;
    std::unique_ptr<TessaEffectProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    int block = 0;
};

TEST_P (RealtimeSafetyTest, ProcessingAllocatesNothingAfterWarmUp)
{
    runBlocks (40);
    const auto counts = runBlocks (200);

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
}

TEST_P (RealtimeSafetyTest, TakingANewModulationPathAllocatesNothing)
{
    runBlocks (40);

    for (int round = 0; round < 6; ++round)
    {
        // Path sizes are 2, 4, 6, 8, 10 and 12 nodes, within the 16 playback points.
        const auto size = 2 + round * 2;
        std::vector<juce::Point<double>> nodes;

        for (int node = 0; node < size; ++node)
            nodes.push_back ({ between.random.nextDouble(), between.random.nextDouble() });

        ModPathFormat::writeNodes (processor->modData, nodes);
        // The path is generated outside the counted scope; the three blocks that follow are where
        // the audio side takes it over. The argument alternates, so both forms are covered.
        processor->generateModPath (round % 2 == 1);
        const auto counts = runBlocks (3);

        EXPECT_EQ (counts.allocations, 0) << "path of " << size << " nodes";
        EXPECT_EQ (counts.deallocations, 0) << "path of " << size << " nodes";
    }
}

// The first block starts the smoothers at their targets; bad input samples are read as 0; a chain
// state gone non-finite makes the chain start over. All of it happens on the audio thread.
TEST_P (RealtimeSafetyTest, FirstBlockBadInputSamplesAndAChainRestartAllocateNothing)
{
    processor->valueTreeState.getParameter ("mainOut")->setValueNotifyingHost (0.2f);
    processor->valueTreeState.getParameter ("mix")->setValueNotifyingHost (0.0f);
    // This is block 0, which keeps the full 512 samples, so the write to sample 300 below is in
    // range.
    between (*processor, buffer, block);

    juce::AudioBuffer<float> chainBuffer (2, blockSize * processor->oversamplingFactor);
    chainBuffer.clear();
    chainBuffer.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    juce::dsp::AudioBlock<float> chainBlock (chainBuffer);

    const AllocationCounter::ScopedCount count;
    processor->processBlock (buffer, midi);

    // The third value is finite, so a check for NaN and infinity alone would let it through. The
    // samples are written again each round because processing overwrites the buffer.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 1.0e37f })
    {
        buffer.setSample (0, 7, bad);
        buffer.setSample (1, 300, bad);
        processor->processBlock (buffer, midi);
    }

    // Passed directly to the chain, so the NaN is not removed by the handling of input samples in
    // processBlock.
    processor->processAudioBlock (chainBlock);

    EXPECT_EQ (count.counts().allocations, 0);
    EXPECT_EQ (count.counts().deallocations, 0);
}

INSTANTIATE_TEST_SUITE_P (AllCodes, RealtimeSafetyTest,
                          ::testing::Combine (::testing::Values (Product::passThrough, Product::tys),
                                              ::testing::ValuesIn (OversamplingCode::all)),
                          [] (const ::testing::TestParamInfo<std::tuple<Product, int>>& choice)
                          {
                              // GoogleTest allows only letters, digits and underscores here, and
                              // each name must be unique, as in Tys_code7.
                              return nameOf (std::get<0> (choice.param)) + "_code" + std::to_string (std::get<1> (choice.param));
                          });

TEST (AllocationCounterTest, CountsEveryKindOfAllocationOnTheArmedThreadOnly)
{
    // Hands the turns over: 1 means the counter is armed, 2 means the other thread has finished
    // its own new and delete.
    std::atomic<int> stage { 0 };

    std::thread other ([&]
    {
        while (stage.load() != 1)
            std::this_thread::yield();

        int* volatile elsewhere = new int (4);
        delete elsewhere;
        stage.store (2);
    });

    AllocationCounter::Counts counts;

    {
        const AllocationCounter::ScopedCount count;
        stage.store (1);

        while (stage.load() != 2)
            std::this_thread::yield();

        // Volatile, so the compiler may not drop a new that is deleted at once.
        int* volatile single = new int (3);
        delete single;
        float* volatile array = new float[16];
        delete[] array;
        juce::HeapBlock<float> heapBlock (64);
        heapBlock.realloc (128);
        heapBlock.free();
        // Copied out before the scope ends, so that what the expectations allocate is not counted.
        counts = count.counts();
    }

    other.join();

    // The four are new, new[], the HeapBlock's first block and its realloc; the three frees are
    // delete, delete[] and free. A realloc thus counts as one allocation and no free.
    EXPECT_EQ (counts.allocations, 4);
    EXPECT_EQ (counts.deallocations, 3);
}
