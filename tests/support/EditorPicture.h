#pragma once

#include "editor/PluginEditor.h"
#include "effect/PluginProcessor.h"

#include <cmath>
#include <memory>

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

    // Plays the tone on from sample `sample` for about `seconds`, in host-size blocks.
    inline void playPluckedTone (TessaEffectProcessor& processor, double sampleRate, int blockSize, double seconds, int& sample)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);

        for (int block = 0; block < blocks; ++block)
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto time = sample / sampleRate;
                const auto envelope = std::exp (-std::fmod (time, 0.5) / 0.15);
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, (float) (0.5 * envelope
                                                           * std::sin (juce::MathConstants<double>::twoPi * 110.0 * time
                                                                       + juce::MathConstants<double>::halfPi * channel)));
            }
            processor.processBlock (buffer, midi);
        }
    }

    inline juce::Image render()
    {
        TysAudioProcessor processor;
        processor.loadPreset (defaultPreset());
        processor.prepareToPlay (48000.0, 512);

        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
        auto& window = dynamic_cast<TysProcessorEditor&> (*editor);

        int sample = 0;
        for (int tick = 0; tick < 50; ++tick)
        {
            playPluckedTone (processor, 48000.0, 512, 0.02, sample);
            window.timerCallback();
        }

        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    }
}
