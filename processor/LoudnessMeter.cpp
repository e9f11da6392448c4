#include "LoudnessMeter.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Nearest integer with halves going to the even neighbour, whatever the FPU's rounding mode is.
    int roundHalfToEven (double value) noexcept
    {
        const auto lower = std::floor (value);
        const auto fraction = value - lower;

        if (fraction > 0.5 || (fraction == 0.5 && std::fmod (lower, 2.0) != 0.0))
            return (int) lower + 1;

        return (int) lower;
    }

    // Copies the samples and returns the larger of `peak` and their largest magnitude. maxps keeps its
    // second operand when the first is NaN, as jmax (peak, |x|) keeps peak: NaN is passed over.
    float copyAndPeak (const float* source, float* destination, int numSamples, float peak) noexcept
    {
        const auto signBits = _mm_set1_ps (-0.0f);
        auto peaks = _mm_setzero_ps();
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            const auto x = _mm_loadu_ps (source + i);
            _mm_storeu_ps (destination + i, x);
            peaks = _mm_max_ps (_mm_andnot_ps (signBits, x), peaks);
        }

        peaks = _mm_max_ps (peaks, _mm_shuffle_ps (peaks, peaks, _MM_SHUFFLE (1, 0, 3, 2)));
        peaks = _mm_max_ps (peaks, _mm_shuffle_ps (peaks, peaks, _MM_SHUFFLE (2, 3, 0, 1)));
        peak = juce::jmax (peak, _mm_cvtss_f32 (peaks));

        for (; i < numSamples; ++i)
        {
            destination[i] = source[i];
            peak = juce::jmax (peak, std::abs (source[i]));
        }

        return peak;
    }

    // What processSamples does with the state at the end of a block.
    void storeSnapped (LoudnessMeter::PreFilter& filter, float v1, float v2) noexcept
    {
        JUCE_SNAP_TO_ZERO (v1);
        JUCE_SNAP_TO_ZERO (v2);
        filter.firstState() = v1;
        filter.secondState() = v2;
    }

    // Sample i of each channel into its lane, and back.
    template <int numChannels>
    inline __m128 gatherLanes (float* const* samples, int i) noexcept
    {
        if constexpr (numChannels == 4)
            return _mm_setr_ps (samples[0][i], samples[1][i], samples[2][i], samples[3][i]);
        else if constexpr (numChannels == 3)
            return _mm_setr_ps (samples[0][i], samples[1][i], samples[2][i], 0.0f);
        else if constexpr (numChannels == 2)
            return _mm_setr_ps (samples[0][i], samples[1][i], 0.0f, 0.0f);
        else
            return _mm_set_ss (samples[0][i]);
    }

    template <int numChannels>
    inline void scatterLanes (float* const* samples, int i, __m128 values) noexcept
    {
        samples[0][i] = _mm_cvtss_f32 (values);

        if constexpr (numChannels >= 2)
            samples[1][i] = _mm_cvtss_f32 (_mm_shuffle_ps (values, values, _MM_SHUFFLE (1, 1, 1, 1)));

        if constexpr (numChannels >= 3)
            samples[2][i] = _mm_cvtss_f32 (_mm_movehl_ps (values, values));

        if constexpr (numChannels >= 4)
            samples[3][i] = _mm_cvtss_f32 (_mm_shuffle_ps (values, values, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    // Each channel's high-pass and then high shelf over its samples in place, up to four channels in
    // the lanes of one register (lanes without a channel filter zeros), and the states snapped once
    // at the end. Lane by lane the arithmetic is that of juce::IIRFilterBase::processSamples:
    // out = c0 x in + v1; v1 = c1 x in - c3 x out + v2; v2 = c2 x in - c4 x out.
    template <int numChannels>
    void filterTogether (LoudnessMeter::PreFilter* const* highPass, LoudnessMeter::PreFilter* const* shelf,
                         float* const* samples, int numSamples) noexcept
    {
        static_assert (numChannels >= 1 && numChannels <= 4, "four lanes");

        // Coefficient k of every lane, then the states: high-pass v1, v2, shelf v1, v2.
        alignas (16) float p[5][4] = {}, s[5][4] = {}, states[4][4] = {};

        for (int j = 0; j < numChannels; ++j)
        {
            const auto highPassCoefficients = highPass[j]->getCoefficients();
            const auto shelfCoefficients = shelf[j]->getCoefficients();

            for (int k = 0; k < 5; ++k)
            {
                p[k][j] = highPassCoefficients.coefficients[k];
                s[k][j] = shelfCoefficients.coefficients[k];
            }

            states[0][j] = highPass[j]->firstState();
            states[1][j] = highPass[j]->secondState();
            states[2][j] = shelf[j]->firstState();
            states[3][j] = shelf[j]->secondState();
        }

        const auto p0 = _mm_load_ps (p[0]), p1 = _mm_load_ps (p[1]), p2 = _mm_load_ps (p[2]), p3 = _mm_load_ps (p[3]), p4 = _mm_load_ps (p[4]);
        const auto s0 = _mm_load_ps (s[0]), s1 = _mm_load_ps (s[1]), s2 = _mm_load_ps (s[2]), s3 = _mm_load_ps (s[3]), s4 = _mm_load_ps (s[4]);
        auto pv1 = _mm_load_ps (states[0]), pv2 = _mm_load_ps (states[1]);
        auto sv1 = _mm_load_ps (states[2]), sv2 = _mm_load_ps (states[3]);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto in = gatherLanes<numChannels> (samples, i);
            const auto filtered = _mm_add_ps (_mm_mul_ps (p0, in), pv1);
            pv1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (p1, in), _mm_mul_ps (p3, filtered)), pv2);
            pv2 = _mm_sub_ps (_mm_mul_ps (p2, in), _mm_mul_ps (p4, filtered));

            const auto out = _mm_add_ps (_mm_mul_ps (s0, filtered), sv1);
            sv1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (s1, filtered), _mm_mul_ps (s3, out)), sv2);
            sv2 = _mm_sub_ps (_mm_mul_ps (s2, filtered), _mm_mul_ps (s4, out));

            scatterLanes<numChannels> (samples, i, out);
        }

        _mm_store_ps (states[0], pv1);
        _mm_store_ps (states[1], pv2);
        _mm_store_ps (states[2], sv1);
        _mm_store_ps (states[3], sv2);

        for (int j = 0; j < numChannels; ++j)
        {
            storeSnapped (*highPass[j], states[0][j], states[1][j]);
            storeSnapped (*shelf[j], states[2][j], states[3][j]);
        }
    }

    constexpr int numVectors = LoudnessMeter::numWindows / 4;
    static_assert (LoudnessMeter::numWindows % 4 == 0, "the window sums go in fours");

    // Adds every sample's square to the window sums of its channel: all of them when all windows run,
    // else running x square as the sample-by-sample form did (0 x an infinite square is NaN there too).
    // The sums stay in registers, one chain of additions per four windows.
    template <int numChannels, bool allRunning>
    void addSquares (float* const* channels, float* const* sums, const float* running, int offset, int count) noexcept
    {
        __m128 s[numChannels][numVectors];
        __m128 r[numVectors];

        for (int v = 0; v < numVectors; ++v)
        {
            r[v] = _mm_loadu_ps (running + 4 * v);

            for (int j = 0; j < numChannels; ++j)
                s[j][v] = _mm_loadu_ps (sums[j] + 4 * v);
        }

        for (int i = offset; i < offset + count; ++i)
        {
            for (int j = 0; j < numChannels; ++j)
            {
                const auto sample = channels[j][i];
                const auto squared = _mm_set1_ps (sample * sample);

                for (int v = 0; v < numVectors; ++v)
                    s[j][v] = _mm_add_ps (s[j][v], allRunning ? squared : _mm_mul_ps (r[v], squared));
            }
        }

        for (int v = 0; v < numVectors; ++v)
            for (int j = 0; j < numChannels; ++j)
                _mm_storeu_ps (sums[j] + 4 * v, s[j][v]);
    }

    template <int numChannels>
    void addSquares (bool allRunning, float* const* channels, float* const* sums, const float* running, int offset, int count) noexcept
    {
        if (allRunning)
            addSquares<numChannels, true> (channels, sums, running, offset, count);
        else
            addSquares<numChannels, false> (channels, sums, running, offset, count);
    }
}

void LoudnessMeter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    const auto numChannels = (int) spec.numChannels;
    const auto highPass = juce::IIRCoefficients::makeHighPass (sampleRate, highPassFrequency, highPassQ);
    const auto highShelf = juce::IIRCoefficients::makeHighShelf (sampleRate, highShelfFrequency, highShelfQ,
                                                                 juce::Decibels::decibelsToGain (highShelfGainDecibels));

    highPassFilters.clear();
    highShelfFilters.clear();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        highPassFilters.add (new PreFilter())->setCoefficients (highPass);
        highShelfFilters.add (new PreFilter())->setCoefficients (highShelf);
    }

    staggerLength = roundHalfToEven (1.9 * sampleRate);
    windowLength = roundHalfToEven (2.0 * sampleRate);

    accumulators.assign ((size_t) numChannels * (size_t) numWindows, 0.0f);
    buffer.setSize (numChannels, (int) spec.maximumBlockSize);

    reset();
}

void LoudnessMeter::reset() noexcept
{
    std::fill (accumulators.begin(), accumulators.end(), 0.0f);

    for (int k = 0; k < numWindows; ++k)
        windowCounters[k] = -k * staggerLength;

    for (auto* filter : highPassFilters)
        filter->reset();

    for (auto* filter : highShelfFilters)
        filter->reset();

    smoothedLevel = 0.0f;
    takenSamples = 0;
}

void LoudnessMeter::processBlock (const juce::dsp::AudioBlock<float>& block) noexcept
{
    takeBlock (block);
    measureTaken();
}

void LoudnessMeter::takeBlock (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    jassert (numChannels <= buffer.getNumChannels());
    jassert (numSamples <= buffer.getNumSamples());

    auto peak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
        peak = copyAndPeak (block.getChannelPointer ((size_t) channel), buffer.getWritePointer (channel), numSamples, peak);

    // Silence freezes the meter instead of dragging the reading down.
    takenChannels = numChannels;
    takenSamples = peak <= silenceThreshold ? 0 : numSamples;
}

void LoudnessMeter::measureTaken() noexcept
{
    if (takenSamples > 0)
    {
        filterInPlace (takenChannels, takenSamples);
        addToWindows (takenChannels, takenSamples);
    }

    takenSamples = 0;
}

void LoudnessMeter::measureTogether (LoudnessMeter& first, LoudnessMeter& second) noexcept
{
    if (first.takenSamples > 0 && first.takenSamples == second.takenSamples
        && first.takenChannels == 2 && second.takenChannels == 2)
    {
        PreFilter* highPass[] = { first.highPassFilters.getUnchecked (0), first.highPassFilters.getUnchecked (1),
                                  second.highPassFilters.getUnchecked (0), second.highPassFilters.getUnchecked (1) };
        PreFilter* shelf[] = { first.highShelfFilters.getUnchecked (0), first.highShelfFilters.getUnchecked (1),
                               second.highShelfFilters.getUnchecked (0), second.highShelfFilters.getUnchecked (1) };
        float* samples[] = { first.buffer.getWritePointer (0), first.buffer.getWritePointer (1),
                             second.buffer.getWritePointer (0), second.buffer.getWritePointer (1) };
        filterTogether<4> (highPass, shelf, samples, first.takenSamples);

        first.addToWindows (2, first.takenSamples);
        second.addToWindows (2, second.takenSamples);
        first.takenSamples = second.takenSamples = 0;
        return;
    }

    first.measureTaken();
    second.measureTaken();
}

// Each channel's high-pass then high shelf, as two runs of processSamples would give them, in one
// pass over up to four channels: independent recursions for the processor to overlap (each waits
// some 16 cycles per sample on its own).
void LoudnessMeter::filterInPlace (int numChannels, int numSamples) noexcept
{
    int channel = 0;

    for (; channel + 1 < numChannels; channel += 2)
    {
        PreFilter* highPass[] = { highPassFilters.getUnchecked (channel), highPassFilters.getUnchecked (channel + 1) };
        PreFilter* shelf[] = { highShelfFilters.getUnchecked (channel), highShelfFilters.getUnchecked (channel + 1) };
        float* samples[] = { buffer.getWritePointer (channel), buffer.getWritePointer (channel + 1) };
        filterTogether<2> (highPass, shelf, samples, numSamples);
    }

    if (channel < numChannels)
    {
        PreFilter* highPass[] = { highPassFilters.getUnchecked (channel) };
        PreFilter* shelf[] = { highShelfFilters.getUnchecked (channel) };
        float* samples[] = { buffer.getWritePointer (channel) };
        filterTogether<1> (highPass, shelf, samples, numSamples);
    }
}

// The block goes in stretches between window events (a start or a completion): within one, every
// window either runs throughout or not at all, so each sum takes the same additions in the same
// order as sample by sample, and the completions come in the same order (by sample, then window).
void LoudnessMeter::addToWindows (int numChannels, int numSamples) noexcept
{
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int offset = 0; offset < numSamples;)
    {
        auto count = numSamples - offset;
        auto allRunning = true;
        float running[numWindows];

        for (int k = 0; k < numWindows; ++k)
        {
            const auto counter = windowCounters[k];
            running[k] = counter >= 0 ? 1.0f : 0.0f;

            if (counter < 0)
            {
                allRunning = false;
                count = juce::jmin (count, -counter);
            }

            count = juce::jmin (count, windowLength - counter);
        }

        // A window already at its length completes after the next sample.
        count = juce::jmax (1, count);

        int channel = 0;

        for (; channel + 1 < numChannels; channel += 2)
        {
            float* const pair[] = { channels[channel], channels[channel + 1] };
            float* const sums[] = { accumulators.data() + (size_t) channel * numWindows,
                                    accumulators.data() + (size_t) (channel + 1) * numWindows };
            addSquares<2> (allRunning, pair, sums, running, offset, count);
        }

        if (channel < numChannels)
        {
            float* const sums[] = { accumulators.data() + (size_t) channel * numWindows };
            addSquares<1> (allRunning, channels + channel, sums, running, offset, count);
        }

        offset += count;

        for (int k = 0; k < numWindows; ++k)
            windowCounters[k] += count;

        for (int k = 0; k < numWindows; ++k)
            if (windowCounters[k] >= windowLength)
                completeWindow (k, numChannels);
    }
}

void LoudnessMeter::completeWindow (int window, int numChannels) noexcept
{
    const auto length = (float) windowLength;
    windowCounters[window] = 0;

    auto power = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& sum = accumulators[(size_t) channel * (size_t) numWindows + (size_t) window];
        power += sum / length;
        sum = 0.0f;
    }

    const auto level = std::sqrt (power / (float) numChannels);
    smoothedLevel = 0.25f * smoothedLevel + 0.75f * level;
}
