#pragma once

#include "processor/PluginProcessorBase.h"

#include "ChainFilters.h"
#include "DistFirstStage.h"
#include "DistSecondStage.h"
#include "InternalFilter.h"
#include "Phaser.h"
#include "RingModulator.h"
#include "ToneStack.h"

#include <array>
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
    BallisticsFollower inputEnvelope;
    FirstOrderFilter noiseHighPass;
    FirstOrderFilter noiseLowPass;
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
    FirstOrderFilter feedbackLowPass1;
    FirstOrderFilter feedbackLowPass2;
    std::array<BiquadFilter, 2> outputFilters;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> xSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ySmoother { 0.0f };
    double chainSampleRate = 48000.0;

private:
    // The chain over a run of at most maxRunLength samples of the block, which starts at sample
    // firstSample of it: first everything that depends only on the pad, the dry input and the
    // chain's own generators, then the audio, stage by stage over the whole run while no sample of
    // it injects feedback, else sample by sample, since the feedback loop is one sample long.
    void processRun (float* left, float* right, int firstSample, int numFrames);
    void takePadValues (int firstSample, int numFrames);
    void injectAndProcessSerially (int numFrames);
    void injectAndProcessSeriallyWithWideRegisters (int numFrames);
    void injectAndProcessSeriallyWithAvx2 (int numFrames);
    void injectAndProcessSeriallyOnAnySet (int numFrames);
    void injectAndProcessSeriallyInline (int numFrames);
    // What lies between the second stage's shaping and the output (its output filters, the tone
    // stack, the make-up gain, the feedback tap and the output peak filter), where the run goes
    // stage by stage; the sample-by-sample path runs it itself.
    void applyOutputFilters (int numFrames);

    // The output peak filter over a run, frame by frame: both channels' states, and the
    // coefficients from takeOutputEqChanges at the frames where they change.
    struct OutputEqRun
    {
        Pair s1, s2;
        BiquadFilter::PairCoefficients coefficients;
        int changes = 0, nextChange = 0;
    };

    OutputEqRun beginOutputEq (int numFrames);
    Pair outputEqStep (OutputEqRun& eq, int index, Pair input) const noexcept;
    void endOutputEq (const OutputEqRun& eq) noexcept;

    // The feedback tap's two low-passes over a run: their states and gains, and the last tap.
    struct FeedbackTapRun
    {
        Pair first, second, firstGain, secondGain, tap;
    };

    FeedbackTapRun beginFeedbackTap() const noexcept;
    void feedbackTapStep (FeedbackTapRun& feedback, Pair output) const noexcept;
    void endFeedbackTap (const FeedbackTapRun& feedback) noexcept;

    // The make-up gain of every frame of the run.
    void computeMakeupGains (int numFrames);

    // Output peak filter: every eqUpdatePeriod samples its gain follows X, with new coefficients
    // only when the gain moved. Takes the run's changes ahead of the audio and returns how many
    // there are, with their frames in run.eqChangeAt and their coefficients in run.eqCoefficients.
    int takeOutputEqChanges (int numFrames);

    // IIRCoefficients::makePeakFilter at 400 Hz, Q 1, with its sine and cosine taken once per rate:
    // X moves the gain every second sample at most, and only the gain changes the coefficients.
    struct PeakShape
    {
        PeakShape() = default;
        explicit PeakShape (double sampleRate) noexcept;
        juce::IIRCoefficients coefficientsFor (float gain) const noexcept;

        double alpha = 0.0, c2 = 0.0;
    };

    PeakShape outputPeakShape { 48000.0 };

    // Each sample's values of the current run; frames hold left and right side by side.
    struct Run
    {
        alignas (32) std::array<float, 2 * maxRunLength> frames, xFrames, makeupFrames;
        alignas (32) std::array<float, maxRunLength> x, y, shapedX, mono, inputLevel, injectionAmount, ringGain;
        alignas (32) std::array<float, maxRunLength> eqDecibels;

        // The frames where a law that depends on X alone is computed, and its powers.
        std::array<int, maxRunLength> changedAt;
        alignas (32) std::array<float, 2 * maxRunLength> powBases, powExponents, powers;
        std::array<int, maxRunLength> eqChangeAt;
        std::array<juce::IIRCoefficients, maxRunLength> eqCoefficients;
        bool injects = false;
    };

    Run run;

    // The X last seen by the laws that depend on X alone, so that they run only when it moves.
    float makeupX = -1.0f;
    float eqX = -1.0f;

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
