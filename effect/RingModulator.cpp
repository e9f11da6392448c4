#include "RingModulator.h"

DirtyRingMod::DirtyRingMod()
{
    envelope.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    envelope.setAttackTime (1.0f);
    envelope.setReleaseTime (500.0f);
}

void DirtyRingMod::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    inverseSampleRate = 1.0f / sampleRate;

    // One follower for the mono input, whatever the channel count of the chain.
    envelope.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });

    depth.reset ((int) std::floor (0.1 * sampleRate));
    phase = 0.0f;
}

void DirtyRingMod::reset()
{
    depth.reset ((int) std::floor (0.1 * sampleRate));
    envelope.reset();
    phase = 0.0f;
}
