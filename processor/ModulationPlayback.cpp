/*
 * Turns the stored modulation nodes into per-sample X and Y control signals. generateModPath reads
 * the tree into a point array and publishes it under modPathBusy, raising modPathPending.
 * takeModulationHandOver copies the points and settings into the playback members, and
 * playModulationPath then moves a position along them and fills the two channels of modBuffer. The
 * hand-over has to come first for new points to be heard in the same block, because it also sets
 * the range in which the position wraps.
 */
#include "PluginProcessorBase.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{
    using PathPoints = std::array<juce::Point<float>, TessaEffectProcessor::maxModPoints>;

    // Enough to fold a position from the longest "Link" range (15) into the shortest (1).
    constexpr int maxWrapSteps = 2 * TessaEffectProcessor::maxModPoints;

    void buildPath (juce::Path& path, const PathPoints& points, int count)
    {
        // Clearing keeps the path's storage, so refilling it allocates nothing while the points
        // fit.
        path.clear();

        for (int i = 0; i < count; ++i)
        {
            const auto point = points[static_cast<size_t> (i)];

            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
    }

    // Keeps the loop bounded even for an absurd host tempo; in every reachable case it only subtracts.
    float wrapPosition (float position, float range)
    {
        // A position equal to the range is left alone, so the last point is reached before
        // wrapping: with range 3, 3.0 stays and 3.2 becomes about 0.2.
        for (int step = 0; position > range && step < maxWrapSteps; ++step)
            position -= range;

        if (position > range)
            position = std::fmod (position, range);

        // Written so that NaN fails the test too and restarts at 0, as a negative position does.
        return position >= 0.0f ? position : 0.0f;
    }

    // Every link takes an equal share of q, however long it is: q = 2.25 lies a quarter of the way
    // from point 2 to point 3.
    juce::Point<float> pointOnLink (const PathPoints& points, int numLinks, float q)
    {
        const auto range = static_cast<float> (numLinks);
        q = q > 0.0f ? juce::jmin (q, range) : 0.0f;
        const auto k = juce::jlimit (0, numLinks, static_cast<int> (std::floor (q)));
        const auto start = points[static_cast<size_t> (k)];

        // At q == numLinks no link starts, and point k + 1 would be past the end of the path.
        if (k >= numLinks)
            return start;

        return start + (points[static_cast<size_t> (k + 1)] - start) * (q - static_cast<float> (k));
    }

    // Walks by distance, so speed is even over the whole path: with links of length 1 and 3,
    // distance 2 uses up the first and lands a third of the way along the second.
    juce::Point<float> pointAlongPath (const PathPoints& points, const float* linkLengths, int numLinks, float distance)
    {
        for (int k = 0; k < numLinks; ++k)
        {
            const auto linkLength = linkLengths[k];
            const auto start = points[static_cast<size_t> (k)];

            if (distance <= linkLength)
            {
                // Coinciding nodes give a link of no length, which must not become a divisor.
                if (linkLength <= std::numeric_limits<float>::min())
                    return start;

                return start + (points[static_cast<size_t> (k + 1)] - start) * (distance / linkLength);
            }

            distance -= linkLength;
        }

        // Rounding can leave a little distance over after the last link; the path's end is the
        // answer then.
        return points[static_cast<size_t> (numLinks)];
    }
}

void TessaEffectProcessor::generateModPath (bool closedLoop)
{
    const auto size = ModPathFormat::readNodeCount (modData);
    const auto count = juce::jmin (maxModPoints, size + (closedLoop ? 1 : 0));

    // Built aside, so the shared path is held only for a swap and a copy of 16 points.
    PathPoints points {};

    // A closed path of 3 nodes reads 0, 1, 2, 0. Index 0 is handled apart because an empty closed
    // path still has a count of 1, and i % size would divide by zero.
    for (int i = 0; i < count; ++i)
        points[static_cast<size_t> (i)] = ModPathFormat::readNode (modData, i == 0 ? 0 : i % size);

    juce::Path path;
    buildPath (path, points, count);

    // A state load may replace a pending path, but never one the audio thread is copying.
    while (modPathBusy.exchange (true, std::memory_order_acquire))
        std::this_thread::yield();

    // The old path leaves with the local one and is freed on return, after the flag is released.
    modPath.swapWithPath (path);
    modPoints = points;
    modPointCount.store (count);
    modPathPending.store (true);

    modPathBusy.store (false, std::memory_order_release);
}

void TessaEffectProcessor::takeModulationHandOver()
{
    // Only the audio thread lowers modPathPending, so a raised flag stays raised until the copy below.
    // A writer holding the path makes this block skip it; the next block takes it.
    if (modPathPending.load() && ! modPathBusy.exchange (true, std::memory_order_acquire))
    {
        playbackPointCount = juce::jlimit (0, maxModPoints, modPointCount.load());
        playbackPoints = modPoints;

        // Rebuilt into the storage reserved at construction: copying modPath would allocate.
        buildPath (playbackPath, playbackPoints, playbackPointCount);

        modPathPending.store (false);
        modPathBusy.store (false, std::memory_order_release);
    }

    // The flag is cleared before the settings are read, so a change announced in between stays
    // pending for the next block.
    if (modSettingsPending.exchange (false))
    {
        playbackDirection = modDirection.load();
        playbackRateMode = modRateMode.load();
    }

    playbackSync = modPositionSync.load();
    // Under link the position counts links (4 points give 0 to 3); otherwise it is a fraction of
    // the whole path. This needs the point count and rate mode taken above.
    playbackRange = playbackRateMode == ModRateMode::link ? static_cast<float> (playbackPointCount - 1) : 1.0f;
}

void TessaEffectProcessor::playModulationPath (int numSamples)
{
    songPositionMoved = false;

    if (auto* currentPlayHead = getPlayHead())
    {
        const auto position = currentPlayHead->getPosition();

        if (! position.hasValue())
        {
            // Playback reported after this counts as a fresh start.
            wasPlaying = false;
        }
        else
        {
            // An infinite tempo would make the increment infinite.
            if (const auto bpm = position->getBpm())
                if (const auto tempo = static_cast<float> (*bpm); std::isfinite (tempo))
                    hostTempo = tempo;

            const auto playing = position->getIsPlaying();

            if (playing != wasPlaying)
            {
                wasPlaying = playing;

                if (playing && ! playbackSync)
                    playbackPosition = 0.0f;
            }

            if (playing)
            {
                // A repeated song position is not news, so the position runs on by its own
                // increment instead of being pulled back each block.
                if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && ! (*ppq == lastPpqPosition))
                {
                    lastPpqPosition = *ppq;
                    songPositionMoved = true;
                }
            }
        }
    }

    // "Link" with "bounce" runs the way there and back in 2L cycles, so both rates are halved.
    const auto halvedForBounce = playbackRateMode == ModRateMode::link && playbackDirection == ModDirection::bounce;

    const auto secondsPerCycle = (60.0f / hostTempo) * beatsPerCycle;
    // The increment is one over the samples in a cycle: 2 s at 48000 Hz gives 1/96000. A tempo of
    // 0 makes the cycle infinite and the increment 0, so the position stands still.
    playbackIncrement = static_cast<float> (1.0 / (static_cast<double> (secondsPerCycle) * hostSampleRate));

    if (halvedForBounce)
        playbackIncrement *= 0.5f;

    if (songPositionMoved && playbackSync)
    {
        auto cycles = lastPpqPosition / static_cast<double> (beatsPerCycle);

        if (halvedForBounce)
            cycles *= 0.5;

        // Folds the cycles since the song's start into the range: 9.5 cycles over 4 links give
        // 1.5.
        playbackPosition = playbackRange == 0.0f ? 0.0f : std::fmod (static_cast<float> (cycles), playbackRange);

        // A NaN or infinite song position must not stick in the position.
        if (! std::isfinite (playbackPosition))
            playbackPosition = 0.0f;
    }

    auto* xs = modBuffer.getWritePointer (0);
    auto* ys = modBuffer.getWritePointer (1);
    const auto numLinks = playbackPointCount - 1;

    if (modEnabled && numLinks >= 1)
    {
        std::array<float, maxModPoints - 1> linkLengths {};
        auto length = 0.0f;

        for (int k = 0; k < numLinks; ++k)
        {
            const auto index = static_cast<size_t> (k);
            linkLengths[index] = playbackPoints[index].getDistanceFrom (playbackPoints[index + 1]);
            length += linkLengths[index];
        }

        const auto range = playbackRange;

        for (int i = 0; i < numSamples; ++i)
        {
            auto q = playbackPosition;

            if (playbackDirection == ModDirection::bounce)
            {
                q = 2.0f * q;

                // The second half of the range runs back: with range 3, position 2 doubles to 4
                // and folds to 2.
                if (q > range)
                    q = 2.0f * range - q;
            }
            else if (playbackDirection == ModDirection::backward)
            {
                q = range - q;
            }

            const auto point = playbackRateMode != ModRateMode::path
                                 ? pointOnLink (playbackPoints, numLinks, q)
                                 : pointAlongPath (playbackPoints, linkLengths.data(), numLinks, q * length);

            // Stored Y is 0 at the top, while the output has 0 at the bottom. The smoothing turns
            // corners and the jump at a wrap into glides.
            const juce::Point<float> target { point.x, 1.0f - point.y };
            playbackPoint.x += pointSmoothing * (target.x - playbackPoint.x);
            playbackPoint.y += pointSmoothing * (target.y - playbackPoint.y);

            // Nodes may lie off the pad, so the output is limited while the smoothed point is not.
            xs[i] = juce::jlimit (0.0f, 1.0f, playbackPoint.x);
            ys[i] = juce::jlimit (0.0f, 1.0f, playbackPoint.y);

            playbackPosition = wrapPosition (playbackPosition + playbackIncrement, range);
        }
    }
    else
    {
        // Keeps the smoothed point on the parameters, so modulation glides away from there when it
        // starts.
        playbackPoint = parameterXY;
        juce::FloatVectorOperations::fill (xs, parameterXY.x, numSamples);
        juce::FloatVectorOperations::fill (ys, parameterXY.y, numSamples);
    }

    modPosition[0].store (playbackPoint.x);
    modPosition[1].store (playbackPoint.y);
}
