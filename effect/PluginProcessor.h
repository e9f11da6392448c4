#pragma once

#include "processor/PluginProcessorBase.h"

#include "DistFirstStage.h"
#include "DistSecondStage.h"
#include "InternalFilter.h"
#include "Phaser.h"
#include "RingModulator.h"
#include "ToneStack.h"

#include <vector>

// The distortion core: feedback-and-noise injection around the first stage, the envelope filter,
// the ring modulator, the phaser and the second stage.
class VorblaxProcessor
{
public:
    VorblaxProcessor();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Flushes the filter states that would otherwise decay through denormal-sized values.
    void snapToZero() noexcept;

    std::vector<float> feedbackInjection;
    float injectionAmount = 0.0f;
    float x = 0.5f;
    float feedbackGain = 0.0f;
    int driveMode = 0;
    juce::dsp::BallisticsFilter<float> inputEnvelope;
    juce::dsp::FirstOrderTPTFilter<float> noiseHighPass;
    juce::dsp::FirstOrderTPTFilter<float> noiseLowPass;
    juce::Random noiseSource;
    DistFirstStage firstStage;
    InternalFilter internalFilter;
    DirtyRingMod ringMod;
    Phaser phaser;
    DistSecondStage secondStage;
};

// The product: the distortion chain plugged into the family's processor framework.
class TysAudioProcessor : public TessaEffectProcessor
{
public:
    TysAudioProcessor();
    ~TysAudioProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void prepareProcessors (juce::dsp::ProcessSpec& spec) override;
    void updateProcessors() override;
    void resetProcessors() override;
    void processAudioBlock (juce::dsp::AudioBlock<float>& block) override;

    int driveMode = 0;
    float makeupGain = 1.0f;
    float outputEqGain = 1.0f;
    float xTarget = 0.5f;
    float yTarget = 0.5f;
    float toneAmount = 0.5f;
    float feedbackGain = 0.0f;
    float modAmount = 0.0f;
    float chainX = 0.0f;
    float chainY = 0.0f;
    bool ringModOn = false;
    int eqUpdatePeriod = 2;
    int eqUpdateCounter = 0;
    float feedbackMemory[2] {};
    VorblaxProcessor distortion;
    ToneStack toneStack;
    juce::dsp::FirstOrderTPTFilter<float> feedbackLowPass1;
    juce::dsp::FirstOrderTPTFilter<float> feedbackLowPass2;
    juce::OwnedArray<juce::SingleThreadedIIRFilter> outputFilters;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> xSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ySmoother { 0.0f };
    double chainSampleRate = 48000.0;

    // The per-sample control work ahead of the audio: the values derived from X and Y, then the
    // output peak filter, which follows X every eqUpdatePeriod samples. Public so that their cost
    // can be measured alone.
    void setControlValues (float x, float y);
    void updateOutputFilters (float x);

private:
    // The effect parameters' values, looked up once: a lookup by ID on the audio thread would
    // build strings.
    struct EffectParameterValues
    {
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* ringMod = nullptr;
        std::atomic<float>* drive = nullptr;
        std::atomic<float>* freq = nullptr;
        std::atomic<float>* mod = nullptr;
        std::atomic<float>* tone = nullptr;
        std::atomic<float>* feedback = nullptr;
    };

    EffectParameterValues effectValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TysAudioProcessor)
};
