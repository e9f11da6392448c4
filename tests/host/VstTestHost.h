#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <memory>

// A minimal DAW: loads a VST3 bundle through JUCE's VST3 hosting and drives the instance the way a
// host does. Everything here runs on the message thread, which is also the audio thread.
namespace testhost
{
    class VstTestHost
    {
    public:
        explicit VstTestHost (juce::File bundleToLoad);

        const juce::File& getBundle() const noexcept { return bundle; }

        // The plug-in classes the bundle offers, as the host's scan sees them; empty when it fails to load.
        juce::OwnedArray<juce::PluginDescription> scan();

        // A new instance of the bundle's first plug-in, or nullptr with the reason in error.
        std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);

    private:
        juce::File bundle;
        juce::VST3PluginFormat format;
    };

    // Requests one main input and one main output bus, as a host does before it activates the
    // plug-in. True when the plug-in accepted the layout exactly; a refused layout leaves the old one.
    bool applyLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

    void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);

    // Runs input (one channel per input channel of the plug-in) through the prepared plug-in in
    // blocks of at most blockSize samples; returns one channel per output channel.
    juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize);

    // The VST3 parameter ID that JUCE's VST3 client derives from a parameter's string ID.
    juce::String vst3ParameterIdFor (const juce::String& parameterId);

    // The hosted parameter for a plug-in parameter ID, or nullptr.
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId);

    // A user's edit: one gesture that moves the parameter to a normalised value.
    void setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue);

    // The state as a host stores it in its project, and the host's way of restoring it.
    juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin);
    void restoreState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state);

    // The programs the plug-in announces through VST3's unit interface.
    struct ProgramLists
    {
        bool unitInfoAvailable = false;
        int numLists = 0;
        juce::StringArray programNames;
    };

    ProgramLists readProgramLists (juce::AudioPluginInstance& plugin);

    // A plucked 110 Hz tone: a sine whose envelope restarts every half second and decays
    // exponentially; each channel is a quarter cycle later than the one before.
    juce::AudioBuffer<float> makeDecayingSine (int numChannels, int numSamples, double sampleRate, float peakGain);

    bool allFinite (const juce::AudioBuffer<float>& buffer);

    void runMessageLoop (int milliseconds);

    // Xlib's default handler exits on any X error, and JUCE installs a milder one only in
    // standalone applications; without a window manager the hosted editor causes harmless ones.
    void installQuietXErrorHandler();

    // The plug-in's editor in a window on screen, as a host opens it; closes it when destroyed.
    class HostedEditorWindow
    {
    public:
        explicit HostedEditorWindow (juce::AudioPluginInstance& plugin);
        ~HostedEditorWindow();

        juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
        bool isOnScreen() const;

    private:
        std::unique_ptr<juce::Component> window;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        JUCE_DECLARE_NON_COPYABLE (HostedEditorWindow)
    };
}
