/*
 * Sets up and tears down the shared effect processor and gives the host its fixed answers about
 * MIDI, programs, tail and channels. The constructor builds the parameters, caches pointers to the
 * framework values, registers the two listeners and only then loads the default preset, so the
 * listeners are in place by that time.
 */
#include "PluginProcessorBase.h"

namespace
{
    const juce::StringArray frameworkParameterIds { "mainOn", "mix", "mainIn", "mainOut", "modOn", "modRate" };

    juce::ParameterID idFor (const char* id)
    {
        // The 1 is JUCE's version hint, the same for all parameters here.
        return { id, 1 };
    }

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, juce::NormalisableRange<float> range,
                                                          float defaultValue, const char* label)
    {
        return std::make_unique<juce::AudioParameterFloat> (idFor (id), name, range, defaultValue, label);
    }
}

TessaEffectProcessor::TessaEffectProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "Parameters", createParameterLayout()),
      settingsFile (PlatformFolders::settingsFile(), settingsFileOptions())
{
    auto cacheValue = [this] (const char* id) { return valueTreeState.getRawParameterValue (id); };
    // The struct is filled by position, so this order has to follow its members, with mix before
    // mainIn; the layout below adds them in another order. An ID missing from the layout would
    // give a null pointer.
    frameworkValues = { cacheValue ("mainOn"), cacheValue ("mix"),   cacheValue ("mainIn"),
                        cacheValue ("mainOut"), cacheValue ("modOn"), cacheValue ("modRate") };

    for (const auto& id : frameworkParameterIds)
        valueTreeState.addParameterListener (id, &frameworkParameterListener);

    for (const auto& id : Parameters::parameterIds)
        valueTreeState.addParameterListener (id, &effectParameterListener);

    // A juce::Path stores a move or line as three values, a marker and two coordinates, so this
    // makes room for maxModPoints of them up front.
    playbackPath.preallocateSpace (3 * maxModPoints);
    loadPreset (Parameters::defaultPreset);
}

// The listeners are declared after valueTreeState and so are destroyed before it; they must be
// removed here, while both sides still exist.
TessaEffectProcessor::~TessaEffectProcessor()
{
    for (const auto& id : Parameters::parameterIds)
        valueTreeState.removeParameterListener (id, &effectParameterListener);

    for (const auto& id : frameworkParameterIds)
        valueTreeState.removeParameterListener (id, &frameworkParameterListener);
}

juce::AudioProcessorValueTreeState::ParameterLayout TessaEffectProcessor::createParameterLayout()
{
    // The skew of 4 gives the loud end most of the travel: the middle of a control is 0.5 to the
    // power 1/4, about 0.84 of the span, or -5.2 dB, and 0 dB sits at about 0.62.
    const juce::NormalisableRange<float> gainRange { -96.0f, 12.0f, 0.01f, 4.0f };
    // An interval of 0 leaves the values unstepped.
    const juce::NormalisableRange<float> percentRange { 0.0f, 100.0f, 0.0f, 1.0f };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (idFor ("mainOn"), "On/Off", true));
    layout.add (makeFloat ("mainIn", "Input", gainRange, 0.0f, "dB"));
    layout.add (makeFloat ("mix", "Mix", { 0.0f, 100.0f, 0.01f, 1.0f }, 50.0f, "%"));
    layout.add (makeFloat ("mainOut", "Output", gainRange, 0.0f, "dB"));
    layout.add (std::make_unique<juce::AudioParameterBool> (idFor ("modOn"), "Mod On/Off", true));
    // The default of a choice is an index from zero, so 5 picks the sixth name.
    layout.add (std::make_unique<juce::AudioParameterChoice> (idFor ("modRate"), "Mod Rate", FrameworkParameters::modRateNames, 5));
    layout.add (std::make_unique<juce::AudioParameterChoice> (idFor ("mode"), "Mode", Parameters::driveModeNames, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (idFor ("RM"), "Ring Mod On/Off", true));
    layout.add (makeFloat ("drive", "Drive", percentRange, 50.0f, "%"));
    layout.add (makeFloat ("freq", "Frequency", percentRange, 50.0f, "%"));
    layout.add (makeFloat ("mod", "Modulation", percentRange, 0.0f, "%"));
    layout.add (makeFloat ("tone", "Tone", percentRange, 50.0f, "%"));
    layout.add (makeFloat ("fbk", "Feedback", { -100.0f, 100.0f, 0.0f, 1.0f }, 0.0f, "%"));
    return layout;
}

const juce::String TessaEffectProcessor::getName() const { return "Tessaly Vorblax"; }
void TessaEffectProcessor::releaseResources() {}
double TessaEffectProcessor::getTailLengthSeconds() const { return 0.0; }
bool TessaEffectProcessor::acceptsMidi() const { return false; }
bool TessaEffectProcessor::producesMidi() const { return false; }
bool TessaEffectProcessor::isMidiEffect() const { return false; }
bool TessaEffectProcessor::hasEditor() const { return true; }
int TessaEffectProcessor::getNumPrograms() { return 1; }
int TessaEffectProcessor::getCurrentProgram() { return 0; }
void TessaEffectProcessor::setCurrentProgram (int) {}
const juce::String TessaEffectProcessor::getProgramName (int) { return {}; }
void TessaEffectProcessor::changeProgramName (int, const juce::String&) {}

// Accepts mono or stereo output with no more inputs than outputs: 1 in and 2 out passes, 2 in and
// 1 out does not.
bool TessaEffectProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto outputChannels = layouts.getMainOutputChannels();

    if (outputChannels != 1 && outputChannels != 2)
        return false;

    // A missing or disabled input counts as zero channels.
    return layouts.getMainInputChannels() <= outputChannels;
}
