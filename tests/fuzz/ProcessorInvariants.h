/*
 * Holds the checks that the fuzz targets run after each load: checkState reads parameters,
 * settings and the modulation path without changing them, and checkProcessing then plays one block
 * and inspects what the modulation left behind. Both report through require, which ends the
 * process at the first broken rule.
 */
#pragma once

#include "effect/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// What no state or preset, however broken, may leave behind in a processor: numbers that are not
// finite on their way to the audio or the editor, or codes out of their ranges. A broken rule
// aborts, which the fuzzer reports as a crash with the input that caused it.
namespace ProcessorInvariants
{
    // Aborts in each build type, unlike assert, which vanishes when NDEBUG is defined.
    inline void require (bool condition, const char* rule)
    {
        if (! condition)
        {
            std::fprintf (stderr, "processor invariant broken: %s\n", rule);
            std::abort();
        }
    }

    inline void checkState (TysAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            require (std::isfinite (parameter->getValue()), "parameter value finite");

            // The raw value is looked up by ID, which plain parameters do not offer, hence the
            // cast.
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                require (std::isfinite (processor.valueTreeState.getRawParameterValue (ranged->paramID)->load()),
                         "raw parameter value finite");
        }

        require (processor.modDirection >= ModDirection::forward && processor.modDirection <= ModDirection::loop, "modDirection in 0..3");
        require (processor.modRateMode >= ModRateMode::path && processor.modRateMode <= ModRateMode::link, "modRateMode in 0..1");
        require (processor.oversamplingIndex >= 0 && processor.oversamplingIndex <= OversamplingCode::maxIndex, "over-sampling index in 0..3");
        // A NaN fails both comparisons, so this rejects it too.
        require (processor.interfaceSize >= 0.5f && processor.interfaceSize <= 2.0f, "interfaceSize in 0.5..2");
        require (processor.modPointCount >= 0 && processor.modPointCount <= TessaEffectProcessor::maxModPoints,
                 "modPointCount within the playback points");

        const auto& path = processor.modData;

        for (int i = 0; i < path.getNumProperties(); ++i)
        {
            const auto name = path.getPropertyName (i);
            const auto& value = path[name];

            // Strings are refused separately because a var holding text converts to a number, 0
            // for "abc", and would pass as finite.
            if (ModPathFormat::isCoordinateProperty (name))
                require (! value.isString() && std::isfinite ((double) value), "path coordinate a finite number");
        }
    }

    // The processor must already be prepared for blocks of at least numSamples. The input is a
    // quiet sine, shifted by one sample between the channels so that they differ.
    inline void checkProcessing (TysAudioProcessor& processor, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, 0.25f * std::sin (0.05f * (float) (i + channel)));

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                require (std::isfinite (processor.modBuffer.getSample (channel, i)), "modulation buffer finite");

        require (std::isfinite (processor.modPosition[0].load()) && std::isfinite (processor.modPosition[1].load()),
                 "published modulation point finite");
    }
}
