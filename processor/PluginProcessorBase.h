#pragma once

#include "DelayHistory.h"
#include "DryWetMixer.h"
#include "LoudnessMeter.h"
#include "ModPathFormat.h"
#include "SettingCodes.h"
#include "SharedConstants.h"
#include "StereoOversampler.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

// The audio processor every effect of the Tessaly family shares: parameters, the host-rate audio path
// around the effect (gains, dry/wet, over-sampling, bypass delay, meters), modulation-path playback,
// state, presets and settings. A product derives from it and supplies the editor and four hooks.
class TessaEffectProcessor : public juce::AudioProcessor
{
public:
    static constexpr int maxModPoints = ModPathFormat::maxNodes;
    static constexpr int maxLatencySamples = 240;

    ~TessaEffectProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The product's hooks. prepareProcessors runs after every over-sampler rebuild, with audioBusyFlag
    // held, and must leave the chain reset; updateProcessors and processAudioBlock run on the audio
    // thread and must not block or allocate; resetProcessors is called by the product itself, and
    // by processBlock when the wet signal has turned non-finite.
    virtual void prepareProcessors (juce::dsp::ProcessSpec& spec) = 0;
    virtual void updateProcessors() = 0;
    virtual void resetProcessors() = 0;
    virtual void processAudioBlock (juce::dsp::AudioBlock<float>& block) = 0;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void replaceStateWithXml (juce::XmlElement& xml, bool fromPresetFile);
    std::unique_ptr<juce::XmlElement> getStateAsXml();
    void loadPreset (juce::File file);

    // Writes a preset file as the preset folders hold them: XML header, attribute lists wrapped at
    // 60 characters, CR LF line ends.
    static bool writePresetFile (const juce::XmlElement& state, const juce::File& file);

    // The preset shown as loaded. Hosts may save or restore state on a thread other than the one
    // the editor polls from, so the file is only exchanged under its lock.
    juce::File getLastPreset() const;
    void setLastPreset (const juce::File& file);

    // The modulation path's properties, for the same reason: the editor's poll replaces them on the
    // message thread while a host may save state on another. Writers on any thread go through
    // replaceModData; readers off the message thread through getModDataCopy.
    juce::ValueTree getModDataCopy() const;
    void replaceModData (const juce::ValueTree& source);

    void updateOversampler();

    // The over-sampling choice as its code (OversamplingCode), as the state and the main menu hold
    // it; setting one stores the choice and rebuilds.
    int getOversamplingCode() const noexcept;
    void setOversamplingCode (int code);
    void generateModPath (bool closedLoop);

    // Editor flags and modulation path (message side)
    std::atomic<bool> controlsNeedReset { false };
    std::atomic<bool> loadedPresetChanged { false };
    juce::ValueTree modData { ModPathFormat::treeType };
    mutable juce::SpinLock modDataLock;
    std::atomic<bool> modPathPending { false };
    // Held by generateModPath while it writes the path and by the audio thread while it copies it.
    std::atomic<bool> modPathBusy { false };
    std::atomic<bool> modSettingsPending { false };
    juce::Path modPath;
    std::array<juce::Point<float>, maxModPoints> modPoints {};
    std::atomic<int> modPointCount { 0 };

    // Values published for the editor
    std::array<std::atomic<float>, 2> modPosition {};
    std::array<std::atomic<float>, 2> inputPeak {};
    std::array<std::atomic<float>, 2> outputPeak {};

    // Over-sampling and transport
    std::atomic<bool> oversamplerRebuilding { false };
    float hostTempo = 120.0f;
    int oversamplingFactor = 1;
    bool wasPlaying = false;
    bool songPositionMoved = false;
    double lastPpqPosition = 0.0;
    double rampLengthSeconds = 0.1;

    // Parameters
    juce::AudioProcessorValueTreeState valueTreeState;
    bool modEnabled = true;
    juce::AudioBuffer<float> modBuffer;
    juce::Point<float> parameterXY { 0.5f, 0.5f };
    ParameterListener frameworkParameterListener;
    ParameterListener effectParameterListener;
    std::atomic<bool> audioBusyFlag { false };

    // Host-rate audio path
    juce::dsp::ProcessSpec oversampledSpec { 48000.0, 0, 2 };
    juce::AudioBuffer<float> workBuffer;
    DryWetMixer dryWetMixer { maxLatencySamples };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 1.0f };
    std::atomic<bool> meterResetRequest { false };
    LoudnessMeter inputLoudness;
    LoudnessMeter outputLoudness;
    std::atomic<float> loudnessDelta { 0.0f };
    double hostSampleRate = -1.0;
    int hostBlockSize = 0;
    int oversamplingIndex = 0;
    bool oversamplingLinearPhase = false;
    int oversamplingLatency = 0;
    StereoOversampler oversampler;
    WholeSampleDelay bypassDelay { maxLatencySamples };
    float wetProportion = 1.0f;
    bool effectOn = true;
    // Raised by prepareToPlay: the first block with samples starts the gain and mix smoothers at
    // their targets.
    bool smoothersStartAtTarget = false;

    // State and playback
    mutable juce::SpinLock lastPresetLock;
    juce::File lastPreset; // through getLastPreset() and setLastPreset() only
    std::atomic<bool> factoryContent { true };
    std::atomic<bool> modPositionSync { true };
    bool playbackSync = true;
    juce::Path playbackPath;
    std::array<juce::Point<float>, maxModPoints> playbackPoints {};
    float playbackPosition = 0.0f;
    float playbackRange = 1.0f;
    float playbackIncrement = 0.0f;
    juce::Point<float> playbackPoint { 0.0f, 0.0f };
    int playbackPointCount = 1;
    std::atomic<int> modDirection { 0 };
    std::atomic<int> modRateMode { 0 };
    int playbackDirection = 0;
    float beatsPerCycle = 4.0f;
    int playbackRateMode = 0;
    float pointSmoothing = 0.01f;
    juce::PropertiesFile settingsFile;
    float interfaceSize = 1.0f;

protected:
    TessaEffectProcessor();

private:
    // Steps of the modulation playback that processBlock runs in place.
    void takeModulationHandOver();
    void playModulationPath (int numSamples);

    void readFrameworkParameters();
    static juce::PropertiesFile::Options settingsFileOptions();

    // The framework parameters' values, looked up once: a lookup by ID on the audio thread would
    // build strings.
    struct FrameworkParameterValues
    {
        std::atomic<float>* mainOn = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* mainIn = nullptr;
        std::atomic<float>* mainOut = nullptr;
        std::atomic<float>* modOn = nullptr;
        std::atomic<float>* modRate = nullptr;
    };

    FrameworkParameterValues frameworkValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaEffectProcessor)
};
