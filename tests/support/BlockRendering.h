#pragma once

#include "processor/PluginProcessorBase.h"

#include <functional>

namespace TestSupport
{
    // Runs the input through the processor in blocks of blockSize samples (the last one shorter),
    // as a host does, and returns what came out; `bypassed (block)` picks processBlockBypassed for
    // a block. The output has the input's channels.
    inline juce::AudioBuffer<float> renderInBlocks (TessaEffectProcessor& processor, const juce::AudioBuffer<float>& input,
                                                    int blockSize, const std::function<bool (int)>& bypassed = nullptr)
    {
        const auto numChannels = input.getNumChannels();
        const auto length = input.getNumSamples();
        juce::AudioBuffer<float> output (numChannels, length);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0, block = 0; start < length; start += blockSize, ++block)
        {
            const auto samples = juce::jmin (blockSize, length - start);
            buffer.setSize (numChannels, samples, false, false, true);

            for (int channel = 0; channel < numChannels; ++channel)
                buffer.copyFrom (channel, 0, input, channel, start, samples);

            if (bypassed != nullptr && bypassed (block))
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            for (int channel = 0; channel < numChannels; ++channel)
                output.copyFrom (channel, start, buffer, channel, 0, samples);
        }

        return output;
    }
}
