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

    struct FilterCoefficients
    {
        explicit FilterCoefficients (const juce::SingleThreadedIIRFilter& filter) noexcept
        {
            const auto c = filter.getCoefficients();
            std::copy (c.coefficients, c.coefficients + 5, k);
        }

        float k[5];
    };

    // One sample of juce::IIRFilterBase::processSamples, operation for operation.
    inline float filterSample (const float* c, float in, float& v1, float& v2) noexcept
    {
        const auto out = c[0] * in + v1;
        v1 = c[1] * in - c[3] * out + v2;
        v2 = c[2] * in - c[4] * out;
        return out;
    }

    // What processSamples does with the state at the end of a block.
    void storeSnapped (LoudnessMeter::PreFilter& filter, float v1, float v2) noexcept
    {
        JUCE_SNAP_TO_ZERO (v1);
        JUCE_SNAP_TO_ZERO (v2);
        filter.firstState() = v1;
        filter.secondState() = v2;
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
}

void LoudnessMeter::processBlock (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    jassert (numChannels <= buffer.getNumChannels());
    jassert (numSamples <= buffer.getNumSamples());

    auto peak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
        peak = copyAndPeak (block.getChannelPointer ((size_t) channel), buffer.getWritePointer (channel), numSamples, peak);

    // Silence freezes the meter instead of dragging the reading down.
    if (peak <= silenceThreshold)
        return;

    filterInPlace (numChannels, numSamples);
    addToWindows (numChannels, numSamples);
}

// Each channel's high-pass then high shelf, as two runs of processSamples would give them, but in
// one pass over a channel pair: four independent recursions for the processor to overlap.
void LoudnessMeter::filterInPlace (int numChannels, int numSamples) noexcept
{
    int channel = 0;

    for (; channel + 1 < numChannels; channel += 2)
    {
        auto& highPassA = *highPassFilters.getUnchecked (channel);
        auto& highPassB = *highPassFilters.getUnchecked (channel + 1);
        auto& shelfA = *highShelfFilters.getUnchecked (channel);
        auto& shelfB = *highShelfFilters.getUnchecked (channel + 1);
        const FilterCoefficients pa (highPassA), pb (highPassB), sa (shelfA), sb (shelfB);

        auto pa1 = highPassA.firstState(), pa2 = highPassA.secondState();
        auto pb1 = highPassB.firstState(), pb2 = highPassB.secondState();
        auto sa1 = shelfA.firstState(), sa2 = shelfA.secondState();
        auto sb1 = shelfB.firstState(), sb2 = shelfB.secondState();

        auto* a = buffer.getWritePointer (channel);
        auto* b = buffer.getWritePointer (channel + 1);

        for (int i = 0; i < numSamples; ++i)
        {
            a[i] = filterSample (sa.k, filterSample (pa.k, a[i], pa1, pa2), sa1, sa2);
            b[i] = filterSample (sb.k, filterSample (pb.k, b[i], pb1, pb2), sb1, sb2);
        }

        storeSnapped (highPassA, pa1, pa2);
        storeSnapped (highPassB, pb1, pb2);
        storeSnapped (shelfA, sa1, sa2);
        storeSnapped (shelfB, sb1, sb2);
    }

    if (channel < numChannels)
    {
        auto& highPass = *highPassFilters.getUnchecked (channel);
        auto& shelf = *highShelfFilters.getUnchecked (channel);
        const FilterCoefficients p (highPass), s (shelf);

        auto p1 = highPass.firstState(), p2 = highPass.secondState();
        auto s1 = shelf.firstState(), s2 = shelf.secondState();
        auto* a = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            a[i] = filterSample (s.k, filterSample (p.k, a[i], p1, p2), s1, s2);

        storeSnapped (highPass, p1, p2);
        storeSnapped (shelf, s1, s2);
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
