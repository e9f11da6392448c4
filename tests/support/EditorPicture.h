#pragma once

#include "support/BlockRendering.h"
#include "support/ProductEditor.h"

#include <cmath>

// The editor as the user guide shows it: the default factory preset, a second of a plucked tone
// through the chain, then a few ticks of the editor's poll, so that the path, the modulated point
// and the meters show what a user sees while audio plays. The tool that writes the guide's picture
// and the test that checks it both render through here.
namespace editorpicture
{
    inline juce::File defaultPreset()
    {
        return juce::File (TV_REPOSITORY_PRESET_DIR).getChildFile ("Animated").getChildFile ("[Nuke] Triangle Of Destruction.brvx");
    }

    // A plucked 110 Hz tone from sample `start` on: a sine whose envelope restarts every half
    // second, the right channel a quarter cycle later.
    inline juce::AudioBuffer<float> pluckedTone (int start, int numSamples, double sampleRate)
    {
        juce::AudioBuffer<float> tone (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto time = (start + i) / sampleRate;
            const auto envelope = 0.5 * std::exp (-std::fmod (time, 0.5) / 0.15);
            for (int channel = 0; channel < 2; ++channel)
                tone.setSample (channel, i, (float) (envelope * std::sin (juce::MathConstants<double>::twoPi * 110.0 * time
                                                                          + juce::MathConstants<double>::halfPi * channel)));
        }
        return tone;
    }

    inline juce::Image render()
    {
        TysAudioProcessor processor;
        processor.loadPreset (defaultPreset());
        processor.prepareToPlay (48000.0, 512);

        const auto editor = TestSupport::openEditor (processor);

        // 20 ms of audio between two ticks of the poll, as while the host plays.
        constexpr int samplesPerTick = 960;
        for (int tick = 0; tick < 50; ++tick)
        {
            TestSupport::renderInBlocks (processor, pluckedTone (tick * samplesPerTick, samplesPerTick, 48000.0), 512);
            editor->timerCallback();
        }

        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    }
}
