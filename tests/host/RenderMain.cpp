/*
 * Turns a command line into one offline render with a verdict in the exit code: 2 for wrong
 * arguments, 1 when the plug-in fails to load, refuses stereo or gives unusable output, 0
 * otherwise. main checks the arguments and starts JUCE, then render loads, lays out, prepares and
 * feeds the plug-in in that order. Input and output levels are printed before the output is
 * judged, so the figures are there for a failed run as well.
 */
#include "VstTestHost.h"

#include <iostream>

// tv_test_host_render <path-to.vst3> [seconds]: loads the plug-in as a host does, plays a test tone
// through it at its loaded settings and reports what came out. Needs no display.
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numChannels = 2;
    constexpr double defaultSeconds = 2.0;
    constexpr double maximumSeconds = 600.0;

    juce::String toDecibels (float gain)
    {
        // Zero has no logarithm, so silence becomes text. The floor of -1000 dB lies far below
        // JUCE's default, so very faint levels keep their real figure; a gain of 0.5 prints as
        // -6.02.
        if (gain <= 0.0f)
            return "-inf";

        return juce::String (juce::Decibels::gainToDecibels (gain, -1000.0f), 2);
    }

    void printLevels (const char* what, const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            std::cout << what << " channel " << channel
                      << ": peak " << toDecibels (buffer.getMagnitude (channel, 0, buffer.getNumSamples())) << " dBFS"
                      << ", RMS " << toDecibels (buffer.getRMSLevel (channel, 0, buffer.getNumSamples())) << " dBFS\n";
    }

    int render (const juce::File& bundle, double seconds)
    {
        testhost::VstTestHost host (bundle);
        juce::String error;
        // Declared after host, so the instance is destroyed first.
        auto plugin = host.createInstance (sampleRate, blockSize, error);

        if (plugin == nullptr)
        {
            std::cerr << "tv_test_host_render: cannot load " << bundle.getFullPathName() << ": " << error << "\n";
            return 1;
        }

        if (! testhost::applyLayout (*plugin, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()))
        {
            std::cerr << "tv_test_host_render: the plug-in refuses stereo in, stereo out\n";
            return 1;
        }

        testhost::prepare (*plugin, sampleRate, blockSize);

        // Two seconds give 96000 samples, rendered as 187 full blocks and one of 256. The longest
        // run allowed, 600 seconds, gives 28800000, which still fits an int.
        const auto numSamples = juce::roundToInt (seconds * sampleRate);
        const auto input = testhost::makeDecayingSine (numChannels, numSamples, sampleRate, 0.5f);
        const auto output = testhost::render (*plugin, input, blockSize);
        plugin->releaseResources();

        const auto& description = plugin->getPluginDescription();
        std::cout << "Plug-in: " << plugin->getName() << " " << description.version << " by "
                  << description.manufacturerName << " (" << description.pluginFormatName << ")\n"
                  << "Bundle: " << bundle.getFullPathName() << "\n"
                  << "Latency: " << plugin->getLatencySamples() << " samples\n"
                  << "Rendered: " << numSamples << " samples of a decaying 110 Hz tone, " << numChannels
                  << " channels at " << sampleRate << " Hz in blocks of " << blockSize << "\n";

        printLevels ("Input", input);
        printLevels ("Output", output);

        const auto finite = testhost::allFinite (output);
        std::cout << "All samples finite: " << (finite ? "yes" : "no") << "\n";

        // Tested before the level, because comparisons with NaN are false and a peak taken over
        // such samples means nothing.
        if (! finite)
            return 1;

        // At any setting the dry part of the mix or the effect itself gives signal for a loud tone.
        if (output.getMagnitude (0, numSamples) <= 0.0f)
        {
            std::cerr << "tv_test_host_render: the output is silent\n";
            return 1;
        }

        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: tv_test_host_render <path-to.vst3> [seconds]\n";
        return 2;
    }

    auto seconds = defaultSeconds;

    if (argc == 3)
    {
        seconds = juce::String (argv[2]).getDoubleValue();

        // Negating the whole range also refuses NaN, for which both comparisons are false. Text
        // that is no number reads as 0 and is refused too.
        if (! (seconds > 0.0 && seconds <= maximumSeconds))
        {
            std::cerr << "tv_test_host_render: seconds must be above 0 and at most " << maximumSeconds << "\n";
            return 2;
        }
    }

    // Must outlive the host and the instance, which need JUCE's message manager; both are gone
    // when render returns.
    const juce::ScopedJuceInitialiser_GUI juce;
    // A relative path is resolved against the working directory, an absolute one is taken as it
    // is.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    return render (bundle, seconds);
}
