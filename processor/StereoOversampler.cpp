/*
 * Raises stereo audio to a multiple of its rate and brings it back through a chain of stages, each
 * doubling the rate or passing it on. processSamplesUp runs the stages first to last, each filling
 * its own buffer, and returns a view of the last one; whatever is changed there in place is what
 * processSamplesDown filters back, last stage to first, into the output block. Filter states carry
 * over from block to block. initProcessing must follow a change of stages: it sizes the buffers
 * and derives the extra delay that brings the latency to whole samples.
 */
#include "StereoOversampler.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Every operation below is the one juce_Oversampling.cpp performs, on the same operands in the same
// order; this file is compiled without contraction of multiply and add, so that holds bit for bit.

namespace
{
    // Left and right share one SSE register in the IIR stage and in the final delay, so this
    // number cannot be raised without rewriting those loops.
    constexpr size_t numChannels = 2;

    // JUCE's snapToZero for a filter state (JUCE_SNAP_TO_ZERO on Intel): NaN goes to 0 as well.
    void snapToZero (float& x) noexcept
    {
        // The negated test is what catches NaN, for which both comparisons are false. Written as a
        // plain range check it would leave NaN in the state, to feed the following samples.
        if (! (x < -1.0e-8f || x > 1.0e-8f))
            x = 0.0f;
    }

    using Block = juce::dsp::AudioBlock<float>;
    using ConstBlock = juce::dsp::AudioBlock<const float>;
}

// One link of the chain. Its buffer holds the signal at the stage's output rate and serves both
// directions: on the way up this stage writes it and the next one reads it, on the way down the
// next one writes it and this one reads it back.
struct StereoOversampler::Stage
{
    explicit Stage (size_t newFactor) : factor (newFactor) {}
    virtual ~Stage() = default;

    // Counted at the stage's output rate, for the up and down filters together;
    // getUncompensatedLatency scales it to the base rate.
    virtual float getLatencyInSamples() const = 0;

    // The argument counts samples at the stage's input rate: 512 with a factor of 2 gives 1024 per
    // channel. The flags let setSize reuse its memory and do not preserve or clear the content, so
    // a reset has to follow.
    void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling)
    {
        buffer.setSize ((int) numChannels, (int) (maximumNumberOfSamplesBeforeOversampling * factor), false, false, true);
    }

    // Clears the buffer alone; a stage with filter state overrides this and calls it as well.
    virtual void reset() noexcept { buffer.clear(); }

    // A view of the buffer, not a copy, so writes through it reach the stage. numSamples counts at
    // the output rate and must stay within the size set by initProcessing.
    Block getProcessedSamples (size_t numSamples) noexcept { return Block (buffer).getSubBlock (0, numSamples); }

    // Up: from inputBlock into buffer. Down: from buffer into outputBlock.
    virtual void processSamplesUp (const ConstBlock& inputBlock) noexcept = 0;
    virtual void processSamplesDown (Block& outputBlock) noexcept = 0;

    juce::AudioBuffer<float> buffer;
    const size_t factor;
};

namespace
{
    using Stage = StereoOversampler::Stage;

    // Passes the signal on at the same rate. It still copies into its buffer, so that the block
    // handed out by processSamplesUp can be edited without touching the const input.
    struct DummyStage final : Stage
    {
        DummyStage() : Stage (1) {}

        float getLatencyInSamples() const override { return 0.0f; }

        void processSamplesUp (const ConstBlock& inputBlock) noexcept override
        {
            for (size_t channel = 0; channel < numChannels; ++channel)
                buffer.copyFrom ((int) channel, 0, inputBlock.getChannelPointer (channel), (int) inputBlock.getNumSamples());
        }

        void processSamplesDown (Block& outputBlock) noexcept override
        {
            outputBlock.copyFrom (getProcessedSamples (outputBlock.getNumSamples()));
        }
    };

    //==============================================================================
    // The polyphase allpass half-band. Lanes of a register: [left direct, right direct, left delayed,
    // right delayed]; direct stage p shares a register with delayed stage p. With an odd number of
    // coefficients the direct path has one stage more: it runs last, on all lanes, and only its
    // direct lanes are kept (its delayed lanes have a coefficient of 0 and are never read).
    struct PolyphaseIirStage final : Stage
    {
        PolyphaseIirStage (float twUp, float dbUp, float twDown, float dbDown) : Stage (2)
        {
            using Design = juce::dsp::FilterDesign<float>;

            auto structureUp = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (twUp, dbUp);
            auto coeffsUp = getCoefficients (structureUp);
            // The phase delay near zero frequency: the phase in radians at 0.0001 of the sample
            // rate, divided by 2 pi times that frequency, gives samples at the doubled rate. A
            // phase of -0.002 pi, for instance, means 10 samples.
            latency = static_cast<float> (-(coeffsUp.getPhaseForFrequency (0.0001, 1.0)) / (0.0001 * juce::MathConstants<double>::twoPi));

            auto structureDown = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (twDown, dbDown);
            auto coeffsDown = getCoefficients (structureDown);
            // Added to the up filter's share, since a signal passes both on its way through the
            // stage.
            latency += static_cast<float> (-(coeffsDown.getPhaseForFrequency (0.0001, 1.0)) / (0.0001 * juce::MathConstants<double>::twoPi));

            up.setUp (structureUp);
            down.setUp (structureDown);
        }

        float getLatencyInSamples() const override { return latency; }

        void reset() noexcept override
        {
            Stage::reset();
            up.clearState();
            down.clearState();
            // The one-sample delay of the delayed path sits outside the cascade, so clearing the
            // cascades does not reach it.
            delayDown[0] = delayDown[1] = 0.0f;
        }

        void processSamplesUp (const ConstBlock& inputBlock) noexcept override
        {
            const auto numSamples = inputBlock.getNumSamples();
            const float* left = inputBlock.getChannelPointer (0);
            const float* right = inputBlock.getChannelPointer (1);
            float* outLeft = buffer.getWritePointer (0);
            float* outRight = buffer.getWritePointer (1);

            // Upsampling puts a zero after each input sample. Split into two paths, the filter can
            // skip those zeros: one run of the cascade per input sample yields both output
            // samples.
            withShape (up, [&] (auto pairs, auto extra, const __m128* alpha, __m128* state)
            {
                for (size_t i = 0; i < numSamples; ++i)
                {
                    // Both paths take the same input sample.
                    const auto pair = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
                    const auto x = runCascade (_mm_movelh_ps (pair, pair), pairs, extra, alpha, state);

                    // [left direct, left delayed, right direct, right delayed]: even and odd output samples.
                    const auto byChannel = _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 1, 2, 0));
                    // Each half of the register holds two neighbouring output samples of one
                    // channel, the direct one first: input sample 3 lands in outputs 6 and 7.
                    _mm_storel_pi (reinterpret_cast<__m64*> (outLeft + 2 * i), byChannel);
                    _mm_storeh_pi (reinterpret_cast<__m64*> (outRight + 2 * i), byChannel);
                }
            });

            up.snapStateToZero();
        }

        void processSamplesDown (Block& outputBlock) noexcept override
        {
            const auto numSamples = outputBlock.getNumSamples();
            const float* left = buffer.getReadPointer (0);
            const float* right = buffer.getReadPointer (1);
            float* outLeft = outputBlock.getChannelPointer (0);
            float* outRight = outputBlock.getChannelPointer (1);

            withShape (down, [&] (auto pairs, auto extra, const __m128* alpha, __m128* state)
            {
                const auto half = _mm_set1_ps (0.5f);
                // An odd sample counts towards the output after it, so the delayed path's last
                // result has to survive from one block to the next.
                auto delay = _mm_setr_ps (delayDown[0], delayDown[1], 0.0f, 0.0f);

                for (size_t i = 0; i < numSamples; ++i)
                {
                    // The direct path takes the even samples, the delayed path the odd ones.
                    const auto leftPair = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (left + 2 * i));
                    const auto rightPair = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (right + 2 * i));
                    // The unpacking gives [left even, right even, left odd, right odd], which is
                    // the lane order of the cascade.
                    const auto x = runCascade (_mm_unpacklo_ps (leftPair, rightPair), pairs, extra, alpha, state);

                    // Adds the direct result of this pair to the delayed result of the pair
                    // before. Both paths have unit gain, so the half brings their sum back to the
                    // level of the input. The upper two lanes of the result are not used.
                    const auto out = _mm_mul_ps (_mm_add_ps (delay, x), half);
                    _mm_store_ss (outLeft + i, out);
                    _mm_store_ss (outRight + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
                    // Moves the delayed lanes 2 and 3 down to 0 and 1, where the next pass adds
                    // them to the direct lanes.
                    delay = _mm_movehl_ps (x, x);
                }

                alignas (16) float lanes[4];
                _mm_store_ps (lanes, delay);
                delayDown[0] = lanes[0];
                delayDown[1] = lanes[1];
            });

            down.snapStateToZero();
        }

    private:
        // The coefficients and states of one direction: one register for each pair of stages, then
        // one more if extra is set. The two vectors run in parallel, so alpha[p] belongs to
        // state[p].
        struct Cascade
        {
            void setUp (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure)
            {
                // The coefficients in JUCE's order: the direct path, then the delayed path without
                // its leading pure delay.
                std::vector<float> coefficients;

                for (int i = 0; i < structure.directPath.size(); ++i)
                    coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

                for (int i = 1; i < structure.delayedPath.size(); ++i)
                    coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

                // The split follows from the total: 5 coefficients give 2 delayed and 3 direct
                // stages, so pairs is 2, extra is true and the delayed coefficients start at index
                // 3.
                const auto numStages = (int) coefficients.size();
                const auto delayedStages = numStages / 2;
                const auto directStages = numStages - delayedStages;

                pairs = delayedStages;
                extra = directStages > delayedStages;
                alpha.clear();

                for (int p = 0; p < pairs; ++p)
                {
                    const auto direct = coefficients[(size_t) p];
                    const auto delayed = coefficients[(size_t) (directStages + p)];
                    alpha.push_back ({ _mm_setr_ps (direct, direct, delayed, delayed) });
                }

                if (extra)
                    alpha.push_back ({ _mm_setr_ps (coefficients[(size_t) pairs], coefficients[(size_t) pairs], 0.0f, 0.0f) });

                // Resizing keeps the values of elements that were already there, so the states are
                // cleared explicitly.
                state.resize (alpha.size());
                clearState();
            }

            void clearState() noexcept
            {
                for (auto& s : state)
                    s.value = _mm_setzero_ps();
            }

            // After every block, as JUCE does.
            void snapStateToZero() noexcept
            {
                for (auto& s : state)
                {
                    alignas (16) float lanes[4];
                    _mm_store_ps (lanes, s.value);

                    for (auto& lane : lanes)
                        snapToZero (lane);

                    s.value = _mm_load_ps (lanes);
                }
            }

            // One register's worth of lanes; a vector of __m128 itself would drop its alignment attribute.
            struct Lanes { __m128 value; };

            // Points at the register inside the first element. Stepping the pointer reaches the
            // following ones because Lanes holds nothing but its register.
            __m128* alphas() noexcept { return &alpha.front().value; }
            __m128* states() noexcept { return &state.front().value; }

            std::vector<Lanes> alpha, state;
            int pairs = 0;
            bool extra = false;
        };

        // Runs body (pairs, extra, coefficients, states) over the cascade. For the sizes the designs
        // here produce, the shape comes as compile-time constants and the coefficients and states in
        // local arrays, so that the loop unrolls and keeps them in registers; larger ones run as they are.
        static constexpr int maxFixedPairs = 6;

        template <typename Body>
        static void withShape (Cascade& cascade, Body&& body) noexcept
        {
            // Turns the run-time flag into a template argument; withPairs then does the same for
            // the number of pairs.
            if (cascade.extra)
                withPairs<true> (cascade, body);
            else
                withPairs<false> (cascade, body);
        }

        template <bool extra, int pairs = 0, typename Body>
        static void withPairs (Cascade& cascade, Body& body) noexcept
        {
            // Counts up from 0 until the template argument matches the cascade: 3 pairs are found
            // at the fourth instantiation, while 7 pairs run past the limit into the branch that
            // passes run-time values.
            if constexpr (pairs <= maxFixedPairs)
            {
                if (cascade.pairs != pairs)
                    return withPairs<extra, pairs + 1> (cascade, body);

                constexpr int count = pairs + (extra ? 1 : 0);
                // An array cannot have a length of zero, so the instantiation without pairs and
                // without an extra stage still declares one element.
                __m128 alpha[count > 0 ? count : 1], state[count > 0 ? count : 1];
                std::copy_n (cascade.alphas(), count, alpha);
                std::copy_n (cascade.states(), count, state);
                // The shape travels as types, so the loop bound and the test of extra in
                // runCascade are known when compiling.
                body (std::integral_constant<int, pairs> {}, std::integral_constant<bool, extra> {}, alpha, state);
                // The body has advanced the local copy. Without this step the next block would
                // start from the old states and click at the boundary.
                std::copy_n (state, count, cascade.states());
            }
            else
            {
                body (cascade.pairs, extra, cascade.alphas(), cascade.states());
            }
        }

        // One allpass section of every lane: y = a x + s, s = x - a y.
        static forcedinline __m128 allpass (__m128 x, __m128 a, __m128& s) noexcept
        {
            // y needs the old state, so it has to be computed before s is overwritten. With a =
            // 0.5 and a cleared state, the inputs 1 and 0 give 0.5 (leaving s at 0.75) and then
            // 0.75.
            const auto y = _mm_add_ps (_mm_mul_ps (a, x), s);
            s = _mm_sub_ps (x, _mm_mul_ps (a, y));
            return y;
        }

        template <typename Pairs, typename Extra>
        static forcedinline __m128 runCascade (__m128 x, Pairs pairs, Extra extra, const __m128* alpha, __m128* s) noexcept
        {
            for (int p = 0; p < pairs; ++p)
                x = allpass (x, alpha[p], s[p]);

            if (extra)
            {
                // The extra stage sits behind the pairs, at index pairs. Its coefficient of 0
                // would turn the delayed lanes into a copy one sample late, so the shuffle takes
                // those two lanes from x and the direct ones from y.
                const auto y = allpass (x, alpha[(int) pairs], s[(int) pairs]);
                x = _mm_shuffle_ps (y, x, _MM_SHUFFLE (3, 2, 1, 0));
            }

            return x;
        }

        // The equivalent high-order IIR filter of the structure, as JUCE computes it for the latency.
        static juce::dsp::IIR::Coefficients<float> getCoefficients (juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure)
        {
            using juce::dsp::Polynomial;
            constexpr auto one = 1.0f;

            Polynomial<float> numerator1 ({ one }), denominator1 ({ one }),
                              numerator2 ({ one }), denominator2 ({ one });

            // Multiplies the sections of one path into a single fraction. A first-order section
            // stores b0, b1, a1 and a second-order one b0, b1, b2, a1, a2; the leading 1 of each
            // denominator is not stored and is put back here.
            const auto multiply = [one] (auto& path, Polynomial<float>& numerator, Polynomial<float>& denominator)
            {
                for (auto* i : path)
                {
                    auto coeffs = i->getRawCoefficients();

                    if (i->getFilterOrder() == 1)
                    {
                        numerator   = numerator  .getProductWith (Polynomial<float> ({ coeffs[0], coeffs[1] }));
                        denominator = denominator.getProductWith (Polynomial<float> ({ one,       coeffs[2] }));
                    }
                    else
                    {
                        numerator   = numerator  .getProductWith (Polynomial<float> ({ coeffs[0], coeffs[1], coeffs[2] }));
                        denominator = denominator.getProductWith (Polynomial<float> ({ one,       coeffs[3], coeffs[4] }));
                    }
                }
            };

            multiply (structure.directPath, numerator1, denominator1);
            // Here the leading pure delay of the delayed path is included, unlike in the cascade
            // built by setUp, because it contributes to the phase and so to the latency.
            multiply (structure.delayedPath, numerator2, denominator2);

            // The filter is the sum of both paths, brought to a common denominator: (N1 D2 + N2
            // D1) / (D1 D2).
            auto numeratorf1 = numerator1.getProductWith (denominator2);
            auto numeratorf2 = numerator2.getProductWith (denominator1);
            auto numerator   = numeratorf1.getSumWith (numeratorf2);
            auto denominator = denominator1.getProductWith (denominator2);

            juce::dsp::IIR::Coefficients<float> coeffs;

            // The loops below append, so anything the constructor put in has to go first.
            coeffs.coefficients.clear();
            auto inversion = one / denominator[0];

            for (int i = 0; i <= numerator.getOrder(); ++i)
                coeffs.coefficients.add (numerator[i] * inversion);

            // Starts at 1: after the scaling the leading denominator coefficient is 1, and this
            // format leaves it out.
            for (int i = 1; i <= denominator.getOrder(); ++i)
                coeffs.coefficients.add (denominator[i] * inversion);

            return coeffs;
        }

        float latency = 0.0f;
        Cascade up, down;
        // The delayed path's latest result for left and right, waiting for the next even sample.
        float delayDown[2] {};
    };

    //==============================================================================
    // The equiripple half-band FIR (4n + 3 taps, every other one zero but the middle one 0.5). JUCE
    // shifts a state array per sample; here each channel keeps a linear history, and outputs are
    // computed four at a time from unaligned loads, every sum in JUCE's order: from 0, the symmetric
    // pairs by ascending tap, then (down) the middle tap.
    struct EquirippleFirStage final : Stage
    {
        // The number of new samples filtered at a time. It bounds the histories, so their size
        // does not depend on the block length.
        static constexpr size_t chunk = 256;

        EquirippleFirStage (float twUp, float dbUp, float twDown, float dbDown) : Stage (2)
        {
            using Design = juce::dsp::FilterDesign<float>;
            // The design function returns a reference-counted pointer that lasts until the end of
            // the statement, so the coefficients are copied out of it.
            const auto coefficientsUp = *Design::designFIRLowpassHalfBandEquirippleMethod (twUp, dbUp);
            const auto coefficientsDown = *Design::designFIRLowpassHalfBandEquirippleMethod (twDown, dbDown);

            orderUp = coefficientsUp.getFilterOrder();
            orderDown = coefficientsDown.getFilterOrder();
            // A length of 4n + 3 makes the middle index odd. The even-numbered taps and the middle
            // one are then the only ones that are not zero, which setUpTaps and both filter loops
            // rely on.
            jassert ((orderUp + 1) % 4 == 3 && (orderDown + 1) % 4 == 3);

            setUpTaps (coefficientsUp, tapsUp, middleUp, halfUp);
            setUpTaps (coefficientsDown, tapsDown, middleDown, halfDown);

            // Up: the last halfUp inputs (doubled); down: the last halfDown even inputs, and the odd
            // ones of JUCE's circular buffer, whose delay is halfDown / 2 + 1.
            oddDelay = halfDown / 2 + 1;

            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                // Past samples come first, followed by room for one chunk of new ones, so that a
                // filter window can be read as one straight run of memory.
                historyUp[channel].assign (halfUp + chunk, 0.0f);
                historyEven[channel].assign (halfDown + chunk, 0.0f);
                historyOdd[channel].assign (oddDelay + chunk, 0.0f);
            }
        }

        float getLatencyInSamples() const override
        {
            // A symmetric filter delays by half its order. Two filters of order 10 give 10 samples
            // at the doubled rate, which getUncompensatedLatency counts as 5 when this is the
            // first stage to double the rate.
            return static_cast<float> (orderUp + orderDown) * 0.5f;
        }

        void reset() noexcept override
        {
            Stage::reset();

            for (size_t channel = 0; channel < numChannels; ++channel)
                for (auto* history : { &historyUp[channel], &historyEven[channel], &historyOdd[channel] })
                    std::fill (history->begin(), history->end(), 0.0f);
        }

        void processSamplesUp (const ConstBlock& inputBlock) noexcept override
        {
            const auto numSamples = inputBlock.getNumSamples();

            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                const float* samples = inputBlock.getChannelPointer (channel);
                float* out = buffer.getWritePointer ((int) channel);
                float* h = historyUp[channel].data();

                // A block of 600 samples is filtered as 256, 256 and 88.
                for (size_t done = 0; done < numSamples;)
                {
                    const auto length = juce::jmin (chunk, numSamples - done);

                    // The factor of 2 makes up for the zeros that upsampling puts between the
                    // samples, which would otherwise halve the level.
                    for (size_t i = 0; i < length; ++i)
                        h[halfUp + i] = 2 * samples[done + i];

                    upChunk (h, out + 2 * done, length);
                    // Keeps the last halfUp inputs as the past of the next chunk. With fewer new
                    // samples than halfUp the two ranges overlap, which memmove allows and memcpy
                    // does not.
                    std::memmove (h, h + length, sizeof (float) * halfUp);
                    done += length;
                }
            }
        }

        void processSamplesDown (Block& outputBlock) noexcept override
        {
            const auto numSamples = outputBlock.getNumSamples();

            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                const float* in = buffer.getReadPointer ((int) channel);
                float* samples = outputBlock.getChannelPointer (channel);
                float* even = historyEven[channel].data();
                float* odd = historyOdd[channel].data();

                for (size_t done = 0; done < numSamples;)
                {
                    const auto length = juce::jmin (chunk, numSamples - done);

                    for (size_t i = 0; i < length; ++i)
                    {
                        // The two phases get separate histories, because the paired taps read even
                        // inputs and the middle tap reads odd ones. Output 3 of a block brings
                        // in[6] and in[7].
                        even[halfDown + i] = in[2 * (done + i)];
                        odd[oddDelay + i] = in[2 * (done + i) + 1];
                    }

                    downChunk (even, odd, samples + done, length);
                    // Both histories advance by the same length but keep different amounts: the
                    // pairs reach halfDown even inputs back, the middle tap oddDelay odd ones.
                    std::memmove (even, even + length, sizeof (float) * halfDown);
                    std::memmove (odd, odd + length, sizeof (float) * oddDelay);
                    done += length;
                }
            }
        }

    private:
        static void setUpTaps (const juce::dsp::FIR::Coefficients<float>& coefficients, std::vector<float>& taps, float& middle, size_t& half)
        {
            const auto* fir = coefficients.getRawCoefficients();
            const auto N = coefficients.getFilterOrder() + 1;
            // With 11 taps half is 5: taps receives fir[0], fir[2] and fir[4], and middle is
            // fir[5]. The taps above the middle mirror those below, so they are not stored.
            half = N / 2;

            taps.clear();

            for (size_t k = 0; k < half; k += 2)
                taps.push_back (fir[k]);

            middle = fir[half];
        }

        // The sum of output i: tap j pairs history[i + j] with history[half + i - j].
        template <int vectors>
        inline void sumPairs (const float* h, size_t i, size_t half, const std::vector<float>& taps, __m128* acc) const noexcept
        {
            for (int v = 0; v < vectors; ++v)
                acc[v] = _mm_setzero_ps();

            for (size_t j = 0; j < taps.size(); ++j)
            {
                const auto tap = _mm_set1_ps (taps[j]);

                for (int v = 0; v < vectors; ++v)
                {
                    // Each register covers four consecutive outputs, so register v starts 4 * v
                    // outputs after i.
                    const auto at = i + 4 * (size_t) v;
                    // With half = 5, tap 0 pairs h[i] with h[i + 5], tap 1 h[i + 1] with h[i + 4]
                    // and tap 2 h[i + 2] with h[i + 3]. Both loads run upwards in memory, so lane
                    // n holds the terms of output n places further on.
                    const auto pairSum = _mm_add_ps (_mm_loadu_ps (h + at + j), _mm_loadu_ps (h + half + at - j));
                    acc[v] = _mm_add_ps (acc[v], _mm_mul_ps (pairSum, tap));
                }
            }
        }

        inline float sumPairs (const float* h, size_t i, size_t half, const std::vector<float>& taps) const noexcept
        {
            // One output at a time, for the tail of a chunk. The additions follow the order of the
            // vector version, so a sample does not depend on which loop computed it.
            auto out = 0.0f;

            for (size_t j = 0; j < taps.size(); ++j)
                out += (h[i + j] + h[half + i - j]) * taps[j];

            return out;
        }

        // h holds halfUp past inputs, then `length` new ones, all doubled. Even outputs are the
        // filtered sum, odd ones the input halfUp / 2 samples back times the middle tap.
        void upChunk (const float* h, float* out, size_t length) const noexcept
        {
            // With halfUp = 5 the lag is 2, so the odd output of input i takes h[i + 3], while the
            // newest input sits at h[i + 5].
            const auto middleLag = halfUp / 2;
            const auto middle = _mm_set1_ps (middleUp);
            size_t i = 0;

            const auto store = [&] (size_t at, __m128 even)
            {
                const auto odd = _mm_mul_ps (_mm_loadu_ps (h + halfUp + at - middleLag), middle);
                // Interleaves four even and four odd outputs into eight consecutive samples: at =
                // 4 fills out[8] to out[15].
                _mm_storeu_ps (out + 2 * at, _mm_unpacklo_ps (even, odd));
                _mm_storeu_ps (out + 2 * at + 4, _mm_unpackhi_ps (even, odd));
            };

            // Sixteen outputs at a time, then four, then one: a length of 23 takes one pass, one
            // pass and three passes. Each vector loop runs while a full step still fits, which
            // keeps its loads within the new samples.
            for (; i + 16 <= length; i += 16)
            {
                __m128 acc[4];
                sumPairs<4> (h, i, halfUp, tapsUp, acc);

                for (size_t v = 0; v < 4; ++v)
                    store (i + 4 * v, acc[v]);
            }

            for (; i + 4 <= length; i += 4)
            {
                __m128 acc[1];
                sumPairs<1> (h, i, halfUp, tapsUp, acc);
                store (i, acc[0]);
            }

            for (; i < length; ++i)
            {
                out[2 * i] = sumPairs (h, i, halfUp, tapsUp);
                out[2 * i + 1] = h[halfUp + i - middleLag] * middleUp;
            }
        }

        // even holds halfDown past even inputs then `length` new ones; odd holds oddDelay past odd
        // inputs then `length` new ones.
        void downChunk (const float* even, const float* odd, float* out, size_t length) const noexcept
        {
            const auto middle = _mm_set1_ps (middleDown);
            size_t i = 0;

            for (; i + 16 <= length; i += 16)
            {
                __m128 acc[4];
                sumPairs<4> (even, i, halfDown, tapsDown, acc);

                // New odd inputs are written oddDelay places further on, so reading at i already
                // gives the delayed one. With halfDown = 5 that is 3 odd inputs back, or 5 samples
                // at the doubled rate before the newest even input.
                for (size_t v = 0; v < 4; ++v)
                    _mm_storeu_ps (out + i + 4 * v, _mm_add_ps (acc[v], _mm_mul_ps (_mm_loadu_ps (odd + i + 4 * v), middle)));
            }

            for (; i + 4 <= length; i += 4)
            {
                __m128 acc[1];
                sumPairs<1> (even, i, halfDown, tapsDown, acc);
                _mm_storeu_ps (out + i, _mm_add_ps (acc[0], _mm_mul_ps (_mm_loadu_ps (odd + i), middle)));
            }

            for (; i < length; ++i)
            {
                auto sum = sumPairs (even, i, halfDown, tapsDown);
                // The middle tap is added last here too, to keep the rounding of the vector loops.
                sum += odd[i] * middleDown;
                out[i] = sum;
            }
        }

        size_t orderUp = 0, orderDown = 0;
        std::vector<float> tapsUp, tapsDown;
        float middleUp = 0.0f, middleDown = 0.0f;
        // The half values are the lengths of past input that the paired taps need; oddDelay is the
        // past that the middle tap needs on the way down.
        size_t halfUp = 0, halfDown = 0, oddDelay = 0;
        std::vector<float> historyUp[numChannels], historyEven[numChannels], historyOdd[numChannels];
    };
}

//==============================================================================
StereoOversampler::StereoOversampler()
{
    // Gives a new object a pass-through stage, so that the chain is not empty and front() has a
    // stage to return.
    addDummyOversamplingStage();
}

StereoOversampler::~StereoOversampler() = default;

void StereoOversampler::addDummyOversamplingStage()
{
    // factorOversampling stays as it is, because this stage does not change the rate.
    stages.push_back (std::make_unique<DummyStage>());
}

void StereoOversampler::addOversamplingStage (FilterType type,
                                              float normalisedTransitionWidthUp, float stopbandAmplitudedBUp,
                                              float normalisedTransitionWidthDown, float stopbandAmplitudedBDown)
{
    // A type other than the polyphase IIR builds the FIR stage. The new stage works on the output
    // of those added before it, and its buffer has no size until initProcessing runs.
    if (type == FilterType::filterHalfBandPolyphaseIIR)
        stages.push_back (std::make_unique<PolyphaseIirStage> (normalisedTransitionWidthUp, stopbandAmplitudedBUp,
                                                               normalisedTransitionWidthDown, stopbandAmplitudedBDown));
    else
        stages.push_back (std::make_unique<EquirippleFirStage> (normalisedTransitionWidthUp, stopbandAmplitudedBUp,
                                                                normalisedTransitionWidthDown, stopbandAmplitudedBDown));

    factorOversampling *= 2;
}

void StereoOversampler::clearOversamplingStages()
{
    // This removes the constructor's pass-through stage as well, so a stage has to be added again
    // before the chain is prepared, reset or used.
    stages.clear();
    factorOversampling = 1;
}

void StereoOversampler::setUsingIntegerLatency (bool useIntegerLatency) noexcept
{
    // Nothing else has to be recomputed, since updateDelayLine derives the delay whether or not
    // the flag is set. While the flag is off the delay line is not fed and keeps its old samples
    // until a reset.
    shouldUseIntegerLatency = useIntegerLatency;
}

float StereoOversampler::getLatencyInSamples() const noexcept
{
    auto latency = getUncompensatedLatency();
    // fractionalDelay is derived in initProcessing, so the sum belongs to the stages that were
    // there at that call.
    return shouldUseIntegerLatency ? latency + fractionalDelay : latency;
}

float StereoOversampler::getUncompensatedLatency() const noexcept
{
    auto latency = 0.0f;
    size_t order = 1;

    for (auto& stage : stages)
    {
        // A stage reports samples at its own output rate, which is the product of the factors so
        // far. Two doubling stages with latencies of 10 and 6 add 10 / 2 and 6 / 4, together 6.5
        // samples at the base rate.
        order *= stage->factor;
        latency += stage->getLatencyInSamples() / static_cast<float> (order);
    }

    return latency;
}

size_t StereoOversampler::getOversamplingFactor() const noexcept
{
    return factorOversampling;
}

void StereoOversampler::initProcessing (size_t maximumNumberOfSamplesBeforeOversampling)
{
    jassert (! stages.empty());
    auto currentNumSamples = maximumNumberOfSamplesBeforeOversampling;

    for (auto& stage : stages)
    {
        // Each stage is sized for the output of the one before: with a maximum of 512 and two
        // doubling stages, the first gets 512 and the second 1024, for buffers of 1024 and 2048.
        stage->initProcessing (currentNumSamples);
        currentNumSamples *= stage->factor;
    }

    updateDelayLine();

    // Has to be set before the reset, which would otherwise skip the stages and leave old content
    // in their buffers.
    isReady = true;
    reset();
}

void StereoOversampler::reset() noexcept
{
    jassert (! stages.empty());

    // A reset before initProcessing clears the delay line and leaves the stages alone.
    if (isReady)
        for (auto& stage : stages)
            stage->reset();

    std::memset (delayRing, 0, sizeof (delayRing));
    delayOutput[0] = delayOutput[1] = 0.0f;
    delayPosition = 0;
}

juce::dsp::AudioBlock<float> StereoOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    jassert (! stages.empty());
    jassert (inputBlock.getNumChannels() == numChannels);

    // Without preparation the buffers have no size, so the caller gets an empty block and has to
    // expect one.
    if (! isReady)
        return {};

    auto* firstStage = stages.front().get();
    firstStage->processSamplesUp (inputBlock);
    auto block = firstStage->getProcessedSamples (inputBlock.getNumSamples() * firstStage->factor);

    for (size_t i = 1; i < stages.size(); ++i)
    {
        // The first stage reads the caller's block; from here on each stage reads the buffer of
        // the one before.
        stages[i]->processSamplesUp (block);
        block = stages[i]->getProcessedSamples (block.getNumSamples() * stages[i]->factor);
    }

    // Points into the last stage's buffer. processSamplesDown takes its input from that memory, so
    // a result kept elsewhere has to be copied back here first.
    return block;
}

void StereoOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    jassert (! stages.empty());
    jassert (outputBlock.getNumChannels() == numChannels);

    if (! isReady)
        return;

    auto currentNumSamples = outputBlock.getNumSamples();

    // Leaves out the last stage, because this is the length that stage writes, not the one it
    // reads. An output of 512 with three doubling stages gives 2048.
    for (size_t n = 0; n + 1 < stages.size(); ++n)
        currentNumSamples *= stages[n]->factor;

    for (auto n = stages.size() - 1; n > 0; --n)
    {
        auto& stage = *stages[n];
        // The buffer of the stage before is the target, so what that stage wrote there on the way
        // up is overwritten and becomes its input on the way down.
        auto audioBlock = stages[n - 1]->getProcessedSamples (currentNumSamples);
        stage.processSamplesDown (audioBlock);

        currentNumSamples /= stage.factor;
    }

    stages.front()->processSamplesDown (outputBlock);

    // The delay runs at the base rate after the last filter, and is skipped when the latency is
    // already whole.
    if (shouldUseIntegerLatency && fractionalDelay > 0.0f)
        processFractionalDelay (outputBlock);
}

void StereoOversampler::updateDelayLine()
{
    auto latency = getUncompensatedLatency();
    // What is missing to the next whole sample: a latency of 6.3 needs 0.7, one of 6.6 needs 0.4.
    fractionalDelay = 1.0f - (latency - std::floor (latency));

    // A whole latency gives exactly 1 here and needs no delay. Values below 0.618 take one sample
    // more, which keeps the allpass coefficient small: 0.4 becomes 1.4, and a latency of 6.6 ends
    // at 8 instead of 7.
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    // DelayLine::setDelay with its Thiran adjustment.
    const auto delay = juce::jlimit (0.0f, (float) (delaySize - 1), fractionalDelay);
    delayInt = static_cast<int> (std::floor (delay));
    delayFrac = delay - (float) delayInt;

    // Moves one sample from the whole part to the fraction, for the same reason: a delay of 1.4
    // splits into 1 and 0.4 and becomes 0 and 1.4.
    if (delayFrac < 0.618f && delayInt >= 1)
    {
        delayFrac++;
        delayInt--;
    }

    // The first-order Thiran coefficient: a fraction of 1.4 gives -0.4 / 2.4, about -0.167, and
    // 0.7 gives 0.3 / 1.7, about 0.176.
    thiranAlpha = (1 - delayFrac) / (1 + delayFrac);
}

// DelayLine<float, Thiran>::process: push, then pop, sample by sample; both channels share the
// read and write positions, which the delay line moves in step. The channels travel as one pair
// (lanes 0 and 1), stored and loaded whole, so that each load of the ring takes its sample straight
// from the store that wrote it.
void StereoOversampler::processFractionalDelay (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    float* left = block.getChannelPointer (0);
    float* right = block.getChannelPointer (1);
    // A fraction of 0 would give a coefficient of 1, whose feedback does not die away, so a whole
    // delay reads the ring directly.
    const auto interpolate = delayFrac != 0;
    const auto alpha = _mm_set1_ps (thiranAlpha);
    const auto whole = delayInt;
    auto position = delayPosition;
    // Holds the latest output of both channels, which the allpass feeds back; it is carried from
    // block to block in delayOutput.
    auto v = _mm_setr_ps (delayOutput[0], delayOutput[1], 0.0f, 0.0f);

    for (size_t i = 0; i < numSamples; ++i)
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (delayRing[position]), _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));

        // The write position moves downwards, so a higher index is an older sample, and index2 is
        // one sample older than index1.
        auto index1 = position + whole;
        auto index2 = index1 + 1;

        // index2 is the larger of the two, so testing it covers both. At position delaySize - 1
        // with a whole part of 0, index1 stays and index2 wraps to 0.
        if (index2 >= delaySize)
        {
            index1 %= delaySize;
            index2 %= delaySize;
        }

        const auto value1 = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (delayRing[index1]));

        if (interpolate)
        {
            const auto value2 = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (delayRing[index2]));
            // The allpass step: the older sample plus alpha times the difference between the newer
            // sample and the previous output, which v still holds on the right-hand side.
            v = _mm_add_ps (value2, _mm_mul_ps (alpha, _mm_sub_ps (value1, v)));
        }
        else
        {
            v = value1;
        }

        _mm_store_ss (left + i, v);
        _mm_store_ss (right + i, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
        position = position == 0 ? delaySize - 1 : position - 1;
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    // Position and output are stored back together; the next block continues from both, and losing
    // either would cause a jump in the signal.
    delayPosition = position;
    delayOutput[0] = lanes[0];
    delayOutput[1] = lanes[1];
}
