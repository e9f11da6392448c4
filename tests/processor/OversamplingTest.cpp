/*
 * Checks that the over-sampled chain is prepared at the right rate, that processed, mixed and
 * bypassed sound all arrive at the latency reported to the host, and that rebuilds are guarded.
 * Clicks and noise go through render, which cuts them into host blocks, and their arrival is
 * compared with getLatencySamples. The parameterised tests run once per over-sampling code; the
 * plain ones look at single codes, at the flags audioBusyFlag and oversamplerRebuilding, and at
 * host notifications. A choice made with setOversamplingCode takes effect only on a processor that
 * has been prepared, so the order of those two calls matters throughout.
 */
#include <gtest/gtest.h>

#include "support/BlockRendering.h"
#include "support/ParameterSetting.h"
#include "support/PassThroughProcessor.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    using Signal = std::vector<float>;

    using TestSupport::setParameter;

    Signal clickAt (int position, int length)
    {
        Signal signal ((size_t) length, 0.0f);
        signal[(size_t) position] = 1.0f;
        return signal;
    }

    // Feeds `input` to every channel in host-size blocks and returns the first output channel;
    // `bypassed (block)` picks processBlockBypassed for a block.
    Signal render (TessaEffectProcessor& processor, const Signal& input,
                   const std::function<bool (int)>& bypassed = nullptr)
    {
        const auto length = (int) input.size();
        juce::AudioBuffer<float> buffer (2, length);

        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input.data(), length);

        // When the length is no multiple of blockSize the last block is shorter, which some tests
        // use on purpose.
        const auto rendered = TestSupport::renderInBlocks (processor, buffer, blockSize, bypassed);
        return Signal (rendered.getReadPointer (0), rendered.getReadPointer (0) + length);
    }

    // Searches from up to but not including to, by magnitude, so a negative peak counts as well.
    // The earliest index wins a tie.
    int indexOfPeak (const Signal& signal, int from, int to)
    {
        auto best = from;

        for (auto i = from; i < to; ++i)
            if (std::abs (signal[(size_t) i]) > std::abs (signal[(size_t) best]))
                best = i;

        return best;
    }

    // The centre of gravity of a click's response: its delay at low frequencies, which is what the
    // host's latency compensation aligns. The filters ring around it, so the peak may sit a sample off.
    double arrivalOf (const Signal& signal, int from, int to)
    {
        auto sum = 0.0;
        auto moment = 0.0;

        for (auto i = from; i < to; ++i)
        {
            sum += signal[(size_t) i];
            moment += (double) i * signal[(size_t) i];
        }

        // A weighted mean of the indices: 0.5 at index 10 and 0.5 at index 11 give (5 + 5.5) / 1 =
        // 10.5. The sum must not be 0, so the range has to hold the response of one click; a
        // second click would pull the mean towards itself.
        return moment / sum;
    }

    // Records what the rebuild hands the chain and lets a test act from inside the hook.
    struct HookedProcessor : public PassThroughProcessor
    {
        // The base class runs first, so onPrepare acts at a point where the chain has been
        // prepared but the rebuild is still under way.
        void prepareProcessors (juce::dsp::ProcessSpec& spec) override
        {
            PassThroughProcessor::prepareProcessors (spec);
            flagHeldDuringPrepare = audioBusyFlag.load();

            if (onPrepare != nullptr)
                onPrepare();
        }

        std::function<void()> onPrepare;
        bool flagHeldDuringPrepare = false;
    };

    // The same callback also reports other kinds of change, so only those marked as a latency
    // change are counted.
    struct LatencyListener : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++latencyNotifications;
        }

        int latencyNotifications = 0;
    };
}

class OversamplingCodeTest : public ::testing::TestWithParam<int>
{
protected:
    // Prepares first and chooses the code afterwards, so the choice rebuilds a processor that is
    // already in use. At the default mix of 100 the output is the processed signal alone.
    void prepare (PassThroughProcessor& target, float mix = 100.0f)
    {
        target.prepareToPlay (hostRate, blockSize);
        target.setOversamplingCode (GetParam());
        setParameter (target, "mix", mix);
    }

    int factor() const { return OversamplingCode::factorOf (GetParam()); }

    PassThroughProcessor processor;
};

// With a factor of 4, for example, the chain must be prepared for 192000 Hz and blocks of 2048
// samples.
TEST_P (OversamplingCodeTest, ChainIsPreparedAtFactorTimesHostRateAndBlockSize)
{
    prepare (processor);

    EXPECT_EQ (processor.oversamplingFactor, factor());
    EXPECT_EQ (processor.preparedSpec.sampleRate, hostRate * factor());
    EXPECT_EQ (processor.preparedSpec.maximumBlockSize, (juce::uint32) (blockSize * factor()));
    EXPECT_EQ (processor.preparedSpec.numChannels, 2u);

    // 612 samples make one block of 512 and one of 100. The chain has to see the short one at its
    // own length times the factor, not at the prepared maximum.
    render (processor, Signal (blockSize + 100, 0.1f));
    EXPECT_EQ (processor.lastChainBlockSize, (size_t) (100 * factor()));

    if (GetParam() == 0)
        EXPECT_EQ (processor.getLatencySamples(), 0);
    else
        EXPECT_GT (processor.getLatencySamples(), 0);

    EXPECT_LE (processor.getLatencySamples(), TessaEffectProcessor::maxLatencySamples);
}

// The click at 1000 leaves about 3000 samples for the response to die away, so the centre of
// gravity takes in all of its ringing. Its tolerance of 0.01 is what makes the check strict; the
// peak may be one sample off.
TEST_P (OversamplingCodeTest, ProcessedClickArrivesExactlyAtTheReportedLatency)
{
    prepare (processor);
    const auto latency = processor.getLatencySamples();
    const auto click = 1000;

    const auto output = render (processor, clickAt (click, 8 * blockSize));

    EXPECT_NEAR (arrivalOf (output, 0, (int) output.size()), click + latency, 0.01);
    EXPECT_NEAR (indexOfPeak (output, 0, (int) output.size()), click + latency, 1);
}

// A second processor at full mix supplies the wet response, so the expected output can be worked
// out per sample. At click + latency it is 0.5 * wet + 0.5, elsewhere 0.5 * wet.
TEST_P (OversamplingCodeTest, HalfMixShowsOneClickAtTheLatency)
{
    PassThroughProcessor wetOnly;
    prepare (wetOnly, 100.0f);
    prepare (processor, 50.0f);
    const auto latency = processor.getLatencySamples();

    // Late enough for the mixer's own volume ramp to have finished.
    const auto click = 4000;
    const auto input = clickAt (click, 6000 + blockSize);
    const auto wet = render (wetOnly, input);
    const auto mixed = render (processor, input);

    EXPECT_NEAR (arrivalOf (mixed, 0, (int) mixed.size()), click + latency, 0.01);

    // Half the wet click plus half the dry one, delayed by exactly the latency: an early dry
    // click or a misaligned one would show up here.
    for (size_t i = 0; i < mixed.size(); ++i)
    {
        const auto dry = (int) i == click + latency ? 1.0f : 0.0f;
        ASSERT_NEAR (mixed[i], 0.5f * wet[i] + 0.5f * dry, 1.0e-6f) << "sample " << i;
    }
}

// Bypass has to be a plain delay, hence the exact comparison: the first samples up to the latency
// are 0 and then the input follows unchanged. The length ends in a block of 17 samples, and the
// seed makes the noise repeatable.
TEST_P (OversamplingCodeTest, BypassDelaysTheInputByExactlyTheLatency)
{
    prepare (processor);
    const auto latency = processor.getLatencySamples();

    juce::Random random (GetParam());
    Signal input (3 * blockSize + 17);

    for (auto& sample : input)
        sample = random.nextFloat() * 2.0f - 1.0f;

    const auto output = render (processor, input, [] (int) { return true; });

    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], (int) i < latency ? 0.0f : input[i - (size_t) latency]) << "sample " << i;
}

// Both routes must keep their delay in step while only one of them is heard.
TEST_P (OversamplingCodeTest, SwitchingBypassKeepsTheTiming)
{
    prepare (processor);
    const auto latency = processor.getLatencySamples();

    // A click early in every block, except before a switch to bypass: there the click comes so late
    // that it arrives after the switch.
    const std::vector<bool> bypassedBlocks { false, false, true, false, true, true, false, false, true, false, false };
    const auto numBlocks = (int) bypassedBlocks.size();
    Signal input ((size_t) (numBlocks * blockSize), 0.0f);
    std::vector<int> clicks;

    for (int block = 0; block < numBlocks; ++block)
    {
        const auto crossesIntoBypass = block + 1 < numBlocks && bypassedBlocks[(size_t) block + 1];
        // With a latency of 60, the late click sits at 511 - 30 = 481 of its block and arrives at
        // 541, which is 29 samples into the bypassed one.
        clicks.push_back (block * blockSize + (crossesIntoBypass ? blockSize - 1 - latency / 2 : 64));
        input[(size_t) clicks.back()] = 1.0f;
    }

    const auto output = render (processor, input, [&] (int block) { return bypassedBlocks[(size_t) block]; });

    for (int block = 0; block < numBlocks; ++block)
    {
        if (! bypassedBlocks[(size_t) block])
            continue;

        // The expected value reaches back into the block before, even if that one was processed.
        // The bypass delay therefore has to take in the input of processed blocks too, or the late
        // click would be missing here.
        for (int i = block * blockSize; i < (block + 1) * blockSize; ++i)
            ASSERT_EQ (output[(size_t) i], i < latency ? 0.0f : input[(size_t) (i - latency)]) << "sample " << i;
    }

    auto checkedProcessedArrivals = 0;

    // The last click is left out because the next click marks the end of the range that is
    // measured.
    for (size_t k = 0; k + 1 < clicks.size(); ++k)
    {
        const auto click = clicks[k];
        const auto arrival = click + latency;

        // A click that entered while bypassed never reached the over-sampler, so it has no processed
        // arrival; bypassed arrivals are covered above.
        if (bypassedBlocks[(size_t) (click / blockSize)] || bypassedBlocks[(size_t) (arrival / blockSize)])
            continue;

        // After a bypassed stretch the filters resume the ringing they held when it began, which
        // blurs the measure by a few hundredths of a sample; a wrong delay would be a whole one.
        EXPECT_NEAR (arrivalOf (output, click, clicks[k + 1]), arrival, 0.1) << "click at " << click;
        ++checkedProcessedArrivals;
    }

    // Blocks 0, 6 and 9 are processed and followed by a processed block, so their clicks arrive
    // without meeting a bypass. The count makes sure that the skips above have not emptied the
    // check.
    EXPECT_GE (checkedProcessedArrivals, 3);
}

// A new rate or block size needs exactly one more preparation, and the code chosen earlier stays
// in force: with a factor of 2 the chain now gets 88200 Hz and blocks of 512.
TEST_P (OversamplingCodeTest, SecondPrepareAtANewRateRepreparesTheChain)
{
    prepare (processor);
    const auto calls = processor.prepareCalls;

    processor.prepareToPlay (44100.0, 256);

    EXPECT_EQ (processor.prepareCalls, calls + 1);
    EXPECT_EQ (processor.oversamplingFactor, factor());
    EXPECT_EQ (processor.preparedSpec.sampleRate, 44100.0 * factor());
    EXPECT_EQ (processor.preparedSpec.maximumBlockSize, (juce::uint32) (256 * factor()));
}

// Before the first prepareToPlay there is no rate or block size to build with, so the choice is
// only remembered. The single preparation that follows must give the same latency as choosing
// afterwards, which preparedFirst supplies.
TEST_P (OversamplingCodeTest, ChoiceMadeBeforeTheFirstPrepareIsInForceAfterIt)
{
    PassThroughProcessor preparedFirst;
    prepare (preparedFirst);

    processor.setOversamplingCode (GetParam());
    EXPECT_EQ (processor.prepareCalls, 0);
    EXPECT_EQ (processor.oversamplingFactor, 1);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    processor.prepareToPlay (hostRate, blockSize);

    EXPECT_EQ (processor.prepareCalls, 1);
    EXPECT_EQ (processor.oversamplingFactor, factor());
    EXPECT_EQ (processor.preparedSpec.sampleRate, hostRate * factor());
    EXPECT_EQ (processor.getLatencySamples(), preparedFirst.getLatencySamples());
}

INSTANTIATE_TEST_SUITE_P (AllCodes, OversamplingCodeTest, ::testing::ValuesIn (OversamplingCode::all),
                          [] (const ::testing::TestParamInfo<int>& code) { return "code" + std::to_string (code.param); });

TEST (OversamplingTest, NoOversamplingIsAnExactPassThroughAtEveryMix)
{
    PassThroughProcessor processor;
    processor.prepareToPlay (hostRate, blockSize);
    processor.setOversamplingCode (0);
    // Without over-sampling, dry and wet are the same undelayed signal, so 0.37 of one plus 0.63
    // of the other gives the input again. The mix needs a small rounding tolerance; bypass is
    // compared exactly.
    setParameter (processor, "mix", 37.0f);

    juce::Random random (3);
    Signal input (2 * blockSize);

    for (auto& sample : input)
        sample = random.nextFloat() - 0.5f;

    const auto processed = render (processor, input);
    const auto bypassed = render (processor, input, [] (int) { return true; });

    EXPECT_EQ (processor.getLatencySamples(), 0);

    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_NEAR (processed[i], input[i], 1.0e-6f) << "sample " << i;
        ASSERT_EQ (bypassed[i], input[i]) << "sample " << i;
    }
}

// Parameter changes, a new code and a direct rebuild request must all leave the chain alone at
// this stage. The rebuild that returns early must also leave both flags down, or later blocks and
// rebuilds would be turned away.
TEST (OversamplingTest, NoProductHookIsCalledBeforePrepareToPlay)
{
    PassThroughProcessor processor;
    setParameter (processor, "drive", 80.0f);
    setParameter (processor, "mainOut", -6.0f);
    processor.setOversamplingCode (7);
    processor.updateOversampler();

    EXPECT_EQ (processor.prepareCalls, 0);
    EXPECT_EQ (processor.updateCalls, 0);
    EXPECT_EQ (processor.resetCalls, 0);
    EXPECT_EQ (processor.processCalls, 0);
    EXPECT_FALSE (processor.audioBusyFlag.load());
    EXPECT_FALSE (processor.oversamplerRebuilding.load());
}

// onPrepare is set after the first prepareToPlay, so it runs only in the rebuild that
// setOversamplingCode starts. Calling processBlock from inside it gives a repeatable overlap
// without a second thread.
TEST (OversamplingTest, RebuildHoldsTheAudioBusyFlagWhileThePreparedChainChanges)
{
    HookedProcessor processor;
    processor.prepareToPlay (hostRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    auto blockDuringRebuildWasSilent = false;

    // The audio thread's view of a block that arrives in the middle of the rebuild.
    processor.onPrepare = [&]
    {
        // The buffer is filled with 0.5 first, so silence afterwards shows that processBlock
        // cleared it and did not merely return.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, blockSize);

        processor.processBlock (buffer, midi);
        blockDuringRebuildWasSilent = buffer.getMagnitude (0, blockSize) == 0.0f
                                   && buffer.getMagnitude (1, blockSize) == 0.0f;
    };

    const auto processCalls = processor.processCalls;
    processor.setOversamplingCode (2);

    EXPECT_TRUE (processor.flagHeldDuringPrepare);
    EXPECT_TRUE (blockDuringRebuildWasSilent);
    // The block must not reach the chain at all, as that is the part being prepared at that
    // moment.
    EXPECT_EQ (processor.processCalls, processCalls);
    EXPECT_FALSE (processor.audioBusyFlag.load());
    EXPECT_FALSE (processor.oversamplerRebuilding.load());
}

// A request that finds oversamplerRebuilding set stores its code and returns, so rebuilds never
// nest. Nothing repeats it by itself: the stored code comes into force with the next
// updateOversampler.
TEST (OversamplingTest, RebuildRequestedDuringARebuildReturnsAndTheNextOneAppliesItsChoice)
{
    HookedProcessor processor;
    processor.prepareToPlay (hostRate, blockSize);
    processor.setOversamplingCode (1);
    const auto calls = processor.prepareCalls;

    // From inside the hook, as a callback that leads back into the rebuild would.
    processor.onPrepare = [&]
    {
        processor.onPrepare = nullptr;
        processor.setOversamplingCode (3);
    };

    processor.setOversamplingCode (2);
    // One preparation and a factor of 4 show that the outer rebuild finished with code 2, although
    // code 3 had been requested meanwhile.
    EXPECT_EQ (processor.prepareCalls, calls + 1);
    EXPECT_EQ (processor.oversamplingFactor, 4);

    processor.updateOversampler();
    EXPECT_EQ (processor.prepareCalls, calls + 2);
    EXPECT_EQ (processor.oversamplingFactor, 8);

    // From another thread's rebuild, which the guard stands for.
    processor.oversamplerRebuilding.store (true);
    processor.setOversamplingCode (5);
    EXPECT_EQ (processor.prepareCalls, calls + 2);
    EXPECT_EQ (processor.oversamplingFactor, 8);
    // The refused request must not leave this flag up, or the audio would stay silent with no
    // rebuild to lower it.
    EXPECT_FALSE (processor.audioBusyFlag.load());
    processor.oversamplerRebuilding.store (false);

    processor.updateOversampler();
    EXPECT_EQ (processor.prepareCalls, calls + 3);
    EXPECT_EQ (processor.oversamplingFactor, 2);
    EXPECT_EQ (processor.preparedSpec.sampleRate, 2.0 * hostRate);
}

// Preparing again with the same settings gives the same latency and must stay quiet. Going from
// code 0, with no latency, to code 5 is one change and one notification; choosing code 5 again
// adds none.
TEST (OversamplingTest, HostHearsOfALatencyChangeOnlyWhenTheValueDiffers)
{
    PassThroughProcessor processor;
    LatencyListener listener;
    processor.addListener (&listener);
    processor.prepareToPlay (hostRate, blockSize);
    processor.setOversamplingCode (0);
    const auto before = listener.latencyNotifications;

    processor.setOversamplingCode (0);
    processor.prepareToPlay (hostRate, blockSize);
    EXPECT_EQ (listener.latencyNotifications, before);

    processor.setOversamplingCode (5);
    EXPECT_EQ (listener.latencyNotifications, before + 1);

    processor.setOversamplingCode (5);
    EXPECT_EQ (listener.latencyNotifications, before + 1);

    // listener is declared after processor and is destroyed before it, so it has to be taken off
    // the list first.
    processor.removeListener (&listener);
}

// Codes 5, 6 and 7 are compared with 1, 2 and 3. The latencies are whole samples, so rounding may
// shift each difference by one. That is the tolerance in the last two checks.
TEST (OversamplingTest, LinearPhaseChangesOnlyTheFirstStage)
{
    // The later stages are always low-latency, so the linear-phase choice adds the same latency at
    // every factor.
    std::array<int, 8> latency {};

    for (auto code : OversamplingCode::all)
    {
        PassThroughProcessor processor;
        processor.prepareToPlay (hostRate, blockSize);
        processor.setOversamplingCode (code);
        // The code itself is the index, so the array needs room up to code 7.
        latency[(size_t) code] = processor.getLatencySamples();
    }

    EXPECT_GT (latency[5], latency[1]);
    EXPECT_NEAR (latency[6] - latency[2], latency[5] - latency[1], 1);
    EXPECT_NEAR (latency[7] - latency[3], latency[5] - latency[1], 1);
}
