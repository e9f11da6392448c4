/*
 * Checks how the processor turns a stored path of nodes into the moving point that modBuffer holds
 * per sample and modPosition publishes. A test writes nodes into modData and calls
 * generateModPath, which fills modPoints and raises modPathPending; the next processBlock takes
 * the path over and plays it from playbackPosition. Tests steer playback by writing processor
 * fields directly and by editing the play head, so those settings have to be in place before the
 * block runs. The played Y is mirrored against the node's Y: a node at y 0.2 plays as 0.8.
 */
#include "support/ParameterSetting.h"
#include "support/PassThroughProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    // A host transport whose tempo, playing flag and song position a test sets before each block.
    class TestPlayHead : public juce::AudioPlayHead
    {
    public:
        // An empty result and a result with empty fields are different answers: the first means
        // the host gives no position at all, the second that only its tempo or song position is
        // missing.
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};

            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (playing);
            info.setPpqPosition (ppq);
            return info;
        }

        bool hasPosition = true;
        juce::Optional<double> bpm = 120.0;
        bool playing = false;
        // Empty until a test sets it, so a test that leaves it alone runs with a host that reports
        // no song position.
        juce::Optional<double> ppq;
    };

    using Nodes = std::vector<juce::Point<float>>;

    using ModDirection::forward, ModDirection::backward, ModDirection::bounce, ModDirection::loop;
    constexpr auto pathMode = ModRateMode::path;
    constexpr auto linkMode = ModRateMode::link;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // Starts each test with forward "Path" playback, song-position sync on and a stopped host at
    // 120 BPM. Tests with several cases reuse one processor, so whatever a case depends on has to
    // be set again inside its loop.
    class ModulationPlaybackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            processor.prepareToPlay (sampleRate, blockSize);
            processor.setPlayHead (&playHead);
            processor.modPositionSync = true;
            setPlayback (forward, pathMode);
        }

        // playHead is declared after processor and is therefore destroyed first; the processor has
        // to let go of the pointer before that.
        void TearDown() override { processor.setPlayHead (nullptr); }

        // Playback keeps the old path until the next process call, so a test that looks at
        // playbackPointCount or modBuffer has to run a block first.
        void setPath (const Nodes& nodes, bool closedLoop = false)
        {
            ModPathFormat::writeNodes (processor.modData, nodes);
            processor.generateModPath (closedLoop);
        }

        // Both values are written before the flag that announces them. The playback position is
        // not touched here, so a test that needs a certain starting point sets it itself.
        void setPlayback (int direction, int rateMode)
        {
            processor.modDirection = direction;
            processor.modRateMode = rateMode;
            processor.modSettingsPending = true;
        }

        void setParameter (const char* id, float plainValue) { TestSupport::setParameter (processor, id, plainValue); }

        // The results are read from modBuffer and modPosition, not from the audio, so silence
        // serves as input. numSamples must stay within the blockSize that prepareToPlay was given.
        void process (int numSamples)
        {
            juce::AudioBuffer<float> buffer (2, numSamples);
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }

        // The X channel of modBuffer over numSamples samples, run in full blocks.
        std::vector<float> recordX (long long numSamples)
        {
            std::vector<float> xs;
            // Running whole blocks rounds the length up by at most 511 samples: 1000 samples asked
            // for give 1024. The extra block of room keeps the vector from growing during the
            // loop.
            xs.reserve (static_cast<size_t> (numSamples + blockSize));

            while (static_cast<long long> (xs.size()) < numSamples)
            {
                process (blockSize);
                // The next block writes modBuffer from index 0 again, so the samples are copied
                // out after each one.
                const auto* channel = processor.modBuffer.getReadPointer (0);
                xs.insert (xs.end(), channel, channel + blockSize);
            }

            return xs;
        }

        // The search starts at index 1 or later, which lets a predicate compare a sample with the
        // one before it. The result is -1 when nothing matches, also when start lies past the end.
        static long long firstIndexFrom (const std::vector<float>& xs, size_t start, const std::function<bool (size_t)>& predicate)
        {
            for (auto i = juce::jmax (start, size_t { 1 }); i < xs.size(); ++i)
                if (predicate (i))
                    return static_cast<long long> (i);

            return -1;
        }

        // Holds the point after it was limited to 0..1, whereas publishedPoint may lie outside
        // that range when the song position is negative.
        juce::Point<float> modBufferPoint (int sample) const
        {
            return { processor.modBuffer.getSample (0, sample), processor.modBuffer.getSample (1, sample) };
        }

        juce::Point<float> publishedPoint() const { return { processor.modPosition[0].load(), processor.modPosition[1].load() }; }

        PassThroughProcessor processor;
        TestPlayHead playHead;
    };

    // X rises while the mirrored Y falls: a quarter of the way plays as (0.25, 0.75). A missing
    // mirror therefore shows everywhere but at the middle.
    const Nodes diagonal { { 0.0f, 0.0f }, { 1.0f, 1.0f } };
    // Node Y is 0 throughout, so the played Y stays 1 and X alone tells how far along the four
    // equal links the position is.
    const Nodes alongX { { 0.0f, 0.0f }, { 0.25f, 0.0f }, { 0.5f, 0.0f }, { 0.75f, 0.0f }, { 1.0f, 0.0f } };

    // Links of length 0.8 and 0.2: "Path" mode spends 80 % of the cycle on the first, "Link" half.
    const Nodes bent { { 0.0f, 0.0f }, { 0.8f, 0.0f }, { 0.8f, 0.2f } };
    // Closing adds a fourth link from (0, 0.5) back to the start. All four are 0.5 long, so each
    // then takes a quarter of the "Path" cycle.
    const Nodes square { { 0.0f, 0.0f }, { 0.5f, 0.0f }, { 0.5f, 0.5f }, { 0.0f, 0.5f } };
    // A path with links but without length. A share of its total length would be zero divided by
    // zero, so the lookup has to manage without that division.
    const Nodes samePlace { { 0.3f, 0.6f }, { 0.3f, 0.6f }, { 0.3f, 0.6f } };
}

// With fewer than two nodes there is nothing to travel along, so the point comes from the
// parameters: drive 30 gives X 0.3 and freq 70 gives Y 0.7, here without mirroring.
TEST_F (ModulationPlaybackTest, ParameterPointPlaysWithoutALinkOrWithModulationOff)
{
    struct Case
    {
        const char* name;
        Nodes nodes;
        bool modulationOn;
    };

    const std::vector<Case> cases {
        { "one node", { { 0.9f, 0.1f } }, true },
        { "no node", {}, true },
        { "modulation off", diagonal, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setParameter ("drive", 30.0f);
        setParameter ("freq", 70.0f);
        setParameter ("modOn", c.modulationOn ? 1.0f : 0.0f);

        // A path that plays first shows that the parameter point is taken at once, not smoothed.
        setPath (diagonal);
        // pointSmoothing keeps its normal small value in this test. With modulation on, the point
        // heads for (0.1, 0.9), so a smoothed change would leave the first of the next 64 samples
        // well away from (0.3, 0.7).
        processor.playbackPosition = 0.1f;
        process (64);

        setPath (c.nodes);
        process (64);

        for (int i = 0; i < 64; ++i)
        {
            EXPECT_FLOAT_EQ (processor.modBuffer.getSample (0, i), 0.3f);
            EXPECT_FLOAT_EQ (processor.modBuffer.getSample (1, i), 0.7f);
        }

        EXPECT_FLOAT_EQ (processor.modPosition[0].load(), 0.3f);
        EXPECT_FLOAT_EQ (processor.modPosition[1].load(), 0.7f);

        setParameter ("modOn", 1.0f);
    }
}

// The position runs from 0 to 1 in "Path" mode and from 0 to the number of links in "Link" mode;
// the direction maps it to a place q on the path. Backward counts from the end: 0.5 on two links
// gives q 1.5. Bounce doubles the position and folds it at the end: 1.75 on two links gives 3.5,
// folded to 4 - 3.5 = 0.5, which is halfway along the first link at (0.4, 1).
TEST_F (ModulationPlaybackTest, PlayedPointFollowsDirectionAndRateMode)
{
    struct Case
    {
        const char* name;
        Nodes nodes;
        bool closedLoop;
        int direction;
        int rateMode;
        float position;
        juce::Point<float> target;
    };

    // On the bent path, "Path" position 0.9 is a distance of 0.9. The first link uses up 0.8 and
    // the remaining 0.1 is half of the second, so node Y 0.1 plays as 0.9. On the closed square,
    // "Link" position 3.5 and "Path" position 0.875 * 4 = 3.5 meet at the same place.
    const std::vector<Case> cases {
        { "fwd Path diagonal", diagonal, false, forward, pathMode, 0.25f, { 0.25f, 0.75f } },
        { "back Path diagonal", diagonal, false, backward, pathMode, 0.25f, { 0.75f, 0.25f } },
        { "bounce Path on the way there", diagonal, false, bounce, pathMode, 0.25f, { 0.5f, 0.5f } },
        { "bounce Path on the way back", diagonal, false, bounce, pathMode, 0.8f, { 0.4f, 0.6f } },
        { "fwd Path spends time by length", bent, false, forward, pathMode, 0.5f, { 0.5f, 1.0f } },
        { "fwd Path on the short link", bent, false, forward, pathMode, 0.9f, { 0.8f, 0.9f } },
        { "fwd Link spends a cycle per link", bent, false, forward, linkMode, 0.5f, { 0.4f, 1.0f } },
        { "fwd Link on the second link", bent, false, forward, linkMode, 1.5f, { 0.8f, 0.9f } },
        { "back Link", bent, false, backward, linkMode, 0.5f, { 0.8f, 0.9f } },
        { "bounce Link at a node", bent, false, bounce, linkMode, 0.5f, { 0.8f, 1.0f } },
        { "bounce Link on the way back", bent, false, bounce, linkMode, 1.75f, { 0.4f, 1.0f } },
        { "loop code alone leaves the path open", bent, false, loop, linkMode, 1.5f, { 0.8f, 0.9f } },
        { "loop Link on the closing link", square, true, loop, linkMode, 3.5f, { 0.0f, 0.75f } },
        { "loop Path on the closing link", square, true, loop, pathMode, 0.875f, { 0.0f, 0.75f } },
        { "zero length at the start", samePlace, false, forward, pathMode, 0.0f, { 0.3f, 0.4f } },
        { "zero length further on", samePlace, false, forward, pathMode, 0.7f, { 0.3f, 0.4f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPath (c.nodes, c.closedLoop);
        setPlayback (c.direction, c.rateMode);
        // A coefficient of 1 makes the point reach its target within the single sample that is
        // run. The host is stopped, so sync does not replace the position set by hand.
        processor.pointSmoothing = 1.0f;
        processor.playbackPosition = c.position;
        process (1);

        EXPECT_NEAR (modBufferPoint (0).x, c.target.x, 1.0e-5f);
        EXPECT_NEAR (modBufferPoint (0).y, c.target.y, 1.0e-5f);
        EXPECT_NEAR (publishedPoint().x, c.target.x, 1.0e-5f);
        EXPECT_NEAR (publishedPoint().y, c.target.y, 1.0e-5f);
    }
}

// Sync wraps the song position into the playback range: 2.5 cycles become 0.5 in "Path" mode but
// stay 2.5 on four links in "Link" mode. A "Link" bounce advances at half speed, since the way
// back needs as many cycles again, so 2.5 cycles become position 1.25.
TEST_F (ModulationPlaybackTest, SongPositionSetsThePositionWhilePlayingWithSyncOn)
{
    struct Case
    {
        const char* name;
        int rateMode;
        int direction;
        bool playing;
        float expectedX;
    };

    // Song position 10 quarter notes at 4 beats per cycle is 2.5 cycles; the path runs along X with
    // four equal links, so X shows the position in "Path" mode and a quarter of q in "Link" mode.
    const std::vector<Case> cases {
        { "Path: halfway along the path", pathMode, forward, true, 0.5f },
        { "Link: halfway along the third link", linkMode, forward, true, 0.625f },
        { "Link bounce: position 1.25, q 2.5 on the way there", linkMode, bounce, true, 0.625f },
        { "Link back: q 1.5", linkMode, backward, true, 0.375f },
        { "Path bounce: at the turn", pathMode, bounce, true, 1.0f },
        { "stopped host: the position runs free", pathMode, forward, false, 0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPath (alongX);
        setPlayback (c.direction, c.rateMode);
        processor.pointSmoothing = 1.0f;
        // No synced case expects X 0.1, so finding it in the last case shows that the position was
        // left alone.
        processor.playbackPosition = 0.1f;
        // The processor remembers the transport from the case before. Putting both values back
        // lets each case begin after a stopped host at song position 0.
        processor.lastPpqPosition = 0.0;
        processor.wasPlaying = false;
        playHead.playing = c.playing;
        playHead.ppq = 10.0;
        process (1);

        EXPECT_NEAR (modBufferPoint (0).x, c.expectedX, 1.0e-5f);
    }
}

// At 4 beats per cycle, -2 quarter notes are -0.5 cycles. The first link is carried on backwards
// to X -0.5 and to the mirrored Y 1 - (-0.5) = 1.5, and modBuffer holds that point limited to (0,
// 1).
TEST_F (ModulationPlaybackTest, SongPositionBeforeZeroExtendsTheFirstLinkAndOnlyModBufferIsLimited)
{
    setPath (diagonal);
    processor.pointSmoothing = 1.0f;
    playHead.playing = true;
    playHead.ppq = -2.0;
    process (1);

    EXPECT_NEAR (publishedPoint().x, -0.5f, 1.0e-5f);
    EXPECT_NEAR (publishedPoint().y, 1.5f, 1.0e-5f);
    EXPECT_FLOAT_EQ (modBufferPoint (0).x, 0.0f);
    EXPECT_FLOAT_EQ (modBufferPoint (0).y, 1.0f);

    // The first advance raises the position to the path's start.
    processor.modPositionSync = false;
    // The host was already playing in the last block, so this one is no transport start, and the
    // return to 0 comes from the advance alone.
    process (1);
    EXPECT_NEAR (publishedPoint().x, 0.0f, 1.0e-5f);
    EXPECT_NEAR (publishedPoint().y, 1.0f, 1.0e-5f);
}

// A start is a playing block that follows a stopped one, which is why each case runs a stopped
// block first. Position 0 means the first node when going forward and the last node when going
// backward.
TEST_F (ModulationPlaybackTest, TransportStartWithSyncOffRestartsAtTheFirstNodeOfTheDirection)
{
    struct Case
    {
        const char* name;
        int direction;
        int rateMode;
        juce::Point<float> target;
    };

    const std::vector<Case> cases {
        { "fwd Path", forward, pathMode, { 0.1f, 0.8f } },
        { "fwd Link", forward, linkMode, { 0.1f, 0.8f } },
        { "back Path", backward, pathMode, { 0.9f, 0.2f } },
        { "back Link", backward, linkMode, { 0.9f, 0.2f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setParameter ("modRate", 0.0f);
        setPath ({ { 0.1f, 0.2f }, { 0.5f, 0.5f }, { 0.9f, 0.8f } });
        setPlayback (c.direction, c.rateMode);
        processor.modPositionSync = false;
        processor.pointSmoothing = 1.0f;

        playHead.playing = false;
        playHead.ppq = 3.0;
        process (blockSize);
        // Moves the position away from the start, so that reaching the first node of the direction
        // has to come from the restart.
        processor.playbackPosition = 0.6f;

        playHead.playing = true;
        playHead.ppq = 7.0;
        process (1);

        EXPECT_NEAR (modBufferPoint (0).x, c.target.x, 1.0e-5f);
        EXPECT_NEAR (modBufferPoint (0).y, c.target.y, 1.0e-5f);

        // Only the start restarts the path: it then moves on while the host plays.
        for (int block = 0; block < 10; ++block)
        {
            // Ten blocks are 5120 of the 6000 samples in a cycle, about 0.85 of it. Forward "Path"
            // then stands near X 0.1 + 0.8 * 0.85 = 0.78. A run of about a whole cycle would wrap
            // round to the start and hide the movement.
            playHead.ppq = 7.0 + block;
            process (blockSize);
        }

        EXPECT_GT (std::abs (publishedPoint().x - c.target.x), 0.05f);
    }
}

// In "Link" mode each of the three links takes one cycle per direction, so the turn comes after 3
// cycles, at sample 18000, and the return after 6, at sample 36000. "Path" mode fits the journey
// into one cycle, with the turn at 3000 and the return at 6000.
TEST_F (ModulationPlaybackTest, BounceOverThreeLinksTakesSixCyclesInLinkModeAndOneInPathMode)
{
    struct Case
    {
        const char* name;
        int rateMode;
        double cyclesThereAndBack;
    };

    const std::vector<Case> cases {
        { "Link", linkMode, 6.0 },
        { "Path", pathMode, 1.0 },
    };

    // "1/16" at 120 BPM and 48 kHz: 6000 samples per cycle.
    const double samplesPerCycle = 0.25 * 0.5 * sampleRate;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setParameter ("modRate", 0.0f);
        setPath ({ { 0.0f, 0.0f }, { 1.0f / 3.0f, 0.0f }, { 2.0f / 3.0f, 0.0f }, { 1.0f, 0.0f } });
        setPlayback (bounce, c.rateMode);
        processor.prepareToPlay (sampleRate, blockSize);
        // prepareToPlay sets its own smoothing coefficient, so this override has to come after it.
        // Without it the point would lag behind the position and the measured times with it.
        processor.pointSmoothing = 1.0f;

        // Eight cycles leave two to spare after the slower bounce, so a late return is still
        // recorded and fails with its real index.
        const auto xs = recordX (static_cast<long long> (8.0 * samplesPerCycle));
        // The thresholds stop just short of 1 and 0, because a sample need not fall exactly on an
        // end node.
        const auto turn = firstIndexFrom (xs, 0, [&xs] (size_t i) { return xs[i] >= 0.999f; });
        // A turn that was not found is -1, which the cast below would make a huge start index.
        ASSERT_GE (turn, 0);
        const auto back = firstIndexFrom (xs, static_cast<size_t> (turn), [&xs] (size_t i) { return xs[i] <= 0.001f; });

        EXPECT_NEAR (static_cast<double> (turn), 0.5 * c.cyclesThereAndBack * samplesPerCycle, 0.01 * c.cyclesThereAndBack * samplesPerCycle);
        EXPECT_NEAR (static_cast<double> (back), c.cyclesThereAndBack * samplesPerCycle, 0.01 * c.cyclesThereAndBack * samplesPerCycle);
    }
}

// One cycle lasts 60 / bpm * beats seconds: a quarter beat at 120 BPM is 0.125 s or 6000 samples,
// and 32 beats at 90 BPM are about 21.3 s or 1024000 samples.
TEST_F (ModulationPlaybackTest, PathCycleLastsTheRateInBeatsAtTheHostTempo)
{
    struct Case
    {
        double bpm;
        int rateIndex;
        double beats;
    };

    const std::vector<Case> cases {
        { 120.0, 0, 0.25 }, { 120.0, 5, 4.0 }, { 120.0, 7, 12.0 },
        { 90.0, 1, 0.5 },   { 90.0, 3, 2.0 },  { 90.0, 10, 32.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM, " + FrameworkParameters::modRateNames[c.rateIndex]);
        setParameter ("modRate", static_cast<float> (c.rateIndex));
        setPath ({ { 0.0f, 0.0f }, { 1.0f, 0.0f } });
        playHead.bpm = c.bpm;
        processor.prepareToPlay (sampleRate, blockSize);
        processor.pointSmoothing = 1.0f;

        const auto samplesPerCycle = 60.0 / c.bpm * c.beats * sampleRate;
        const auto xs = recordX (static_cast<long long> (2.0 * samplesPerCycle));
        // X rises all along this path, so its first drop marks the jump from the end back to the
        // start. Two recorded cycles hold that drop even when it comes somewhat late.
        const auto wrap = firstIndexFrom (xs, 1, [&xs] (size_t i) { return xs[i] < xs[i - 1]; });

        // The position is a float sum of per-sample steps, which drifts by about a percent over the
        // longest cycles; a wrong tempo or rate is off by far more.
        EXPECT_NEAR (static_cast<double> (wrap), samplesPerCycle, 0.02 * samplesPerCycle);
    }
}

// After n steps with coefficient a, a jump from 0 to 1 has reached 1 - (1 - a)^n. At 48 kHz, 30
// steps of 0.0317 give about 0.620 and 31 give about 0.632. The higher the rate, the smaller the
// coefficient, which keeps the time to 63 % near 0.65 ms.
TEST_F (ModulationPlaybackTest, PointSmoothingIsAOnePoleTunedToTheHostRate)
{
    struct Case
    {
        double rate;
        float coefficient;
        int samplesTo63Percent;
    };

    const std::vector<Case> cases {
        { 48000.0, 0.0317f, 31 },
        { 44100.0, 0.0344f, 29 },
        { 96000.0, 0.0161f, 62 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        processor.prepareToPlay (c.rate, blockSize);
        EXPECT_NEAR (processor.pointSmoothing, c.coefficient, 5.0e-5f);

        // The played point jumps from (0, 0) to (1, 1).
        setPath (diagonal);
        // Puts X at 0 at once; the second prepareToPlay then brings back the tuned coefficient for
        // the jump.
        processor.pointSmoothing = 1.0f;
        processor.playbackPosition = 0.0f;
        process (1);
        processor.prepareToPlay (c.rate, blockSize);
        // Two equal nodes hold the target at X 1 for the whole block, however far the position
        // advances.
        setPath ({ { 1.0f, 0.0f }, { 1.0f, 0.0f } });
        process (blockSize);

        // Index n - 1 holds the result of n steps, since the first sample already takes one. The
        // upper bound of 0.64 also catches a coefficient that is too large.
        EXPECT_LT (modBufferPoint (c.samplesTo63Percent - 2).x, 0.63f);
        EXPECT_GE (modBufferPoint (c.samplesTo63Percent - 1).x, 0.63f);
        EXPECT_LT (modBufferPoint (c.samplesTo63Percent - 1).x, 0.64f);
    }
}

// modPoints keeps the nodes' own Y, as mirroring belongs to playback, so the expected points match
// the tree directly. The limit of sixteen counts the closing point too.
TEST_F (ModulationPlaybackTest, GeneratedPathReadsTheTreeAndKeepsAtMostSixteenPoints)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> fill;
        bool closedLoop;
        Nodes expected;
    };

    auto nodeAt = [] (int i) { return juce::Point<float> (static_cast<float> (i) * 0.01f, 0.5f + static_cast<float> (i) * 0.01f); };

    // Writes two nodes more than the stored count, so a reader that goes by the nodes it finds
    // instead of the count gives too many points.
    auto nodes = [nodeAt] (int size)
    {
        return [nodeAt, size] (juce::ValueTree& tree)
        {
            ModPathFormat::writeNodeCount (tree, size);

            for (int i = 0; i < size + 2; ++i)
                ModPathFormat::writeNode (tree, i, nodeAt (i).toDouble());
        };
    };

    auto firstNodes = [nodeAt] (int count, bool closing)
    {
        Nodes result;

        for (int i = 0; i < count; ++i)
            result.push_back (nodeAt (i));

        if (closing)
            result.push_back (nodeAt (0));

        return result;
    };

    const std::vector<Case> cases {
        { "three nodes, the rest of the tree ignored", nodes (3), false, firstNodes (3, false) },
        { "closed loop ends at node 0", nodes (3), true, firstNodes (3, true) },
        { "twenty nodes cut to sixteen", nodes (20), false, firstNodes (16, false) },
        { "sixteen nodes leave no room to close", nodes (16), true, firstNodes (16, false) },
        { "no size", [] (juce::ValueTree& tree) { tree.setProperty (ModPathFormat::xProperty (0), 0.5, nullptr); }, false, {} },
        { "size 0 closed gives node 0, missing values as 0", [] (juce::ValueTree& tree) { ModPathFormat::writeNodeCount (tree, 0); },
          true, { { 0.0f, 0.0f } } },
        { "values held as text",
          [] (juce::ValueTree& tree)
          {
              tree.setProperty (ModPathFormat::sizeProperty, "2", nullptr);
              tree.setProperty (ModPathFormat::xProperty (0), "0.25", nullptr);
              tree.setProperty (ModPathFormat::yProperty (0), "0.75", nullptr);
              // Node 1 gets no Y, so the expected 0 comes from the missing property.
              tree.setProperty (ModPathFormat::xProperty (1), "1", nullptr);
          },
          false, { { 0.25f, 0.75f }, { 1.0f, 0.0f } } },
        { "size not a number", [] (juce::ValueTree& tree) { tree.setProperty (ModPathFormat::sizeProperty, std::numeric_limits<double>::quiet_NaN(), nullptr); },
          false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh tree for each case, so that no node or size of the case before is left to be
        // read.
        processor.modData = juce::ValueTree (ModPathFormat::treeType);
        c.fill (processor.modData);
        processor.generateModPath (c.closedLoop);

        EXPECT_TRUE (processor.modPathPending.load());
        // Ends the test on a mismatch, because the loop below indexes modPoints and walks the path
        // by the expected count.
        ASSERT_EQ (processor.modPointCount.load(), static_cast<int> (c.expected.size()));

        juce::Path::Iterator iterator (processor.modPath);

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_FLOAT_EQ (processor.modPoints[i].x, c.expected[i].x);
            EXPECT_FLOAT_EQ (processor.modPoints[i].y, c.expected[i].y);

            ASSERT_TRUE (iterator.next());
            EXPECT_EQ (iterator.elementType, i == 0 ? juce::Path::Iterator::startNewSubPath : juce::Path::Iterator::lineTo);
            EXPECT_FLOAT_EQ (iterator.x1, c.expected[i].x);
            EXPECT_FLOAT_EQ (iterator.y1, c.expected[i].y);
        }

        // A closed path ends with a line to node 0 and not with a close element, so nothing may
        // follow the last point.
        EXPECT_FALSE (iterator.next());

        process (1);
        EXPECT_FALSE (processor.modPathPending.load());
        EXPECT_EQ (processor.playbackPointCount, static_cast<int> (c.expected.size()));
    }
}

// 1e300 is finite as a double but lies above the largest float, about 3.4e38, so a check made only
// before the conversion would let infinity through. The text values take the same route after
// being parsed.
TEST_F (ModulationPlaybackTest, NonFiniteCoordinatesReadAsZero)
{
    // Named by hand: JUCE's own text conversion of a non-finite double is undefined behaviour.
    const std::vector<std::pair<juce::var, const char*>> values {
        { std::numeric_limits<double>::quiet_NaN(), "NaN" },
        { std::numeric_limits<double>::infinity(), "+inf" },
        { -std::numeric_limits<double>::infinity(), "-inf" },
        { 1.0e300, "1e300" },
        { "nan", "text nan" },
        { "inf", "text inf" },
        { "-inf", "text -inf" },
    };

    for (const auto& [value, what] : values)
    {
        SCOPED_TRACE (what);
        setPath ({ { 0.5f, 0.5f }, { 0.5f, 0.5f } });
        processor.modData.setProperty (ModPathFormat::xProperty (1), value, nullptr);
        processor.modData.setProperty (ModPathFormat::yProperty (1), value, nullptr);
        processor.generateModPath (false);

        EXPECT_EQ (processor.modPoints[1], juce::Point<float> (0.0f, 0.0f));

        // Runs a full block because smoothing feeds each point into the next: one non-finite value
        // would stay in all later samples.
        process (blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_TRUE (std::isfinite (processor.modBuffer.getSample (0, i)));
            ASSERT_TRUE (std::isfinite (processor.modBuffer.getSample (1, i)));
        }

        EXPECT_TRUE (std::isfinite (processor.modPosition[0].load()));
        EXPECT_TRUE (std::isfinite (processor.modPosition[1].load()));
    }
}

// 1.0e38 still fits into a float, so it passes a finiteness check that stops infinity, yet the
// step it gives is many times the playback range. Sync is on and the host plays, so the song
// position reaches the playback position as well.
TEST_F (ModulationPlaybackTest, UnusableHostTimingNeitherHangsNorPoisonsThePosition)
{
    struct Case
    {
        const char* name;
        juce::Optional<double> bpm;
        juce::Optional<double> ppq;
    };

    const std::vector<Case> cases {
        { "infinite tempo", std::numeric_limits<double>::infinity(), 1.0 },
        { "huge tempo", 1.0e38, 1.0 },
        { "zero tempo", 0.0, 1.0 },
        { "song position not a number", 120.0, std::numeric_limits<double>::quiet_NaN() },
        { "infinite song position", 120.0, std::numeric_limits<double>::infinity() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPath (diagonal);
        processor.hostTempo = 120.0f;
        processor.lastPpqPosition = 0.0;
        playHead.playing = true;
        playHead.bpm = c.bpm;
        playHead.ppq = c.ppq;
        process (blockSize);

        // A position that is not a number fails both comparisons, so these two lines cover that
        // case along with the range.
        EXPECT_GE (processor.playbackPosition, 0.0f);
        EXPECT_LE (processor.playbackPosition, processor.playbackRange);
        EXPECT_TRUE (std::isfinite (processor.modPosition[0].load()));
        EXPECT_TRUE (std::isfinite (processor.modPosition[1].load()));
    }
}

// Setting modPathBusy by hand stands for a writer in the middle of a change. The block then keeps
// the old two-node path and leaves modPathPending up, which is what makes a later block try again.
TEST_F (ModulationPlaybackTest, AudioThreadSkipsThePathWhileAWriterHoldsItAndTakesItNextBlock)
{
    setPath (diagonal);
    process (1);
    ASSERT_EQ (processor.playbackPointCount, 2);

    setPath (alongX);
    processor.modPathBusy = true;
    process (1);

    EXPECT_TRUE (processor.modPathPending.load());
    EXPECT_EQ (processor.playbackPointCount, 2);

    processor.modPathBusy = false;
    processor.pointSmoothing = 1.0f;
    processor.playbackPosition = 0.25f;
    process (1);

    EXPECT_FALSE (processor.modPathPending.load());
    EXPECT_EQ (processor.playbackPointCount, 5);

    // The new path plays from the position reached; it does not restart.
    EXPECT_NEAR (modBufferPoint (0).x, 0.25f, 1.0e-5f);
    // X would be 0.25 on either path; Y tells them apart, as the diagonal would give 0.75 here.
    EXPECT_NEAR (modBufferPoint (0).y, 1.0f, 1.0e-5f);
}
