/*
 * Stores the oversampling choice and rebuilds the oversampler around it while the audio work is
 * kept out. updateOversampler takes two flags in turn: oversamplerRebuilding turns away a second
 * rebuild, and audioBusyFlag is then held until everything is set. The new latency and factor
 * shape the processing spec and the delays, and prepareProcessors runs after them because it takes
 * that spec.
 */
#include "PluginProcessorBase.h"

#include <thread>

namespace
{
    void pauseProcessor() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // Spins until the flag is ours: the audio thread only ever tries it once per block, so the wait
    // lasts at most one processing call. Never sleeps on a lock.
    void acquireWithBackOff (std::atomic<bool>& flag)
    {
        for (int attempt = 0; attempt < 6; ++attempt)
            if (! flag.exchange (true))
                return;

        for (int attempt = 0; attempt < 10; ++attempt)
        {
            pauseProcessor();

            if (! flag.exchange (true))
                return;
        }

        // Each try now follows ten pauses, and after 3000 failed tries the thread offers up its
        // time slice and the count starts over.
        for (int failures = 1;; ++failures)
        {
            for (int pause = 0; pause < 10; ++pause)
                pauseProcessor();

            if (! flag.exchange (true))
                return;

            if (failures == 3000)
            {
                std::this_thread::yield();
                failures = 0;
            }
        }
    }
}

int TessaEffectProcessor::getOversamplingCode() const noexcept
{
    return OversamplingCode::encode (oversamplingIndex, oversamplingLinearPhase);
}

void TessaEffectProcessor::setOversamplingCode (int code)
{
    oversamplingIndex = OversamplingCode::indexOf (code);
    oversamplingLinearPhase = OversamplingCode::isLinearPhase (code);
    updateOversampler();
}

void TessaEffectProcessor::updateOversampler()
{
    // hostSampleRate starts at -1.0; until it is set, a choice is only stored and no spec is built
    // from it.
    if (hostSampleRate < 0.0)
        return;

    if (oversamplerRebuilding.exchange (true))
        return;

    acquireWithBackOff (audioBusyFlag);

    configureFrameworkOversampler (oversampler, oversamplingIndex, oversamplingLinearPhase, static_cast<size_t> (juce::jmax (0, hostBlockSize)));

    oversamplingLatency = static_cast<int> (oversampler.getLatencyInSamples());
    oversamplingFactor = static_cast<int> (oversampler.getOversamplingFactor());
    // At 48000 Hz, blocks of 512 and a factor of 4, this gives 192000 Hz and blocks of 2048.
    oversampledSpec.sampleRate = hostSampleRate * oversamplingFactor;
    oversampledSpec.maximumBlockSize = static_cast<juce::uint32> (juce::jmax (0, hostBlockSize) * oversamplingFactor);

    // Both delays were constructed with maxLatencySamples, so the value they share is held within
    // 0 to 240.
    const auto compensation = juce::jlimit (0, maxLatencySamples, oversamplingLatency);
    dryWetMixer.setWetLatency (static_cast<float> (compensation));
    bypassDelay.setDelay (static_cast<float> (compensation));

    prepareProcessors (oversampledSpec);

    if (getLatencySamples() != oversamplingLatency)
        setLatencySamples (oversamplingLatency);

    audioBusyFlag.store (false);
    oversamplerRebuilding.exchange (false);
}
