#include "RingModulator.h"

#include <cstring>

DirtyRingMod::DirtyRingMod()
{
    envelope.setLevelCalculationType (BallisticsFollower::LevelCalculationType::peak);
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

    // The highest frequency at which the sharpness is still limited, by bisection over the floats
    // (the sharpness falls as the frequency rises), less a margin far beyond the rounding of the
    // formula, so that every frequency below the result certainly gives 30.
    auto lowBits = 0u, highBits = 0u;
    const auto low = 20.0f, high = 16000.0f;
    std::memcpy (&lowBits, &low, sizeof low);
    std::memcpy (&highBits, &high, sizeof high);
    limitedBelow = 0.0f;

    if (sharpnessFor (low) >= 30.0f)
    {
        while (lowBits < highBits)
        {
            const auto middleBits = lowBits + (highBits - lowBits + 1) / 2;
            float middle;
            std::memcpy (&middle, &middleBits, sizeof middle);

            if (sharpnessFor (middle) >= 30.0f)
                lowBits = middleBits;
            else
                highBits = middleBits - 1;
        }

        float limit;
        std::memcpy (&limit, &lowBits, sizeof limit);
        limitedBelow = limit * (1.0f - 1.0f / 4096.0f);
    }
}

void DirtyRingMod::reset()
{
    depth.reset ((int) std::floor (0.1 * sampleRate));
    envelope.reset();
    phase = 0.0f;
}

void DirtyRingMod::computeGains (const float* mono, const float* xs, const float* ys, float* gains, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    auto level = envelope.yold[0];

    for (int i = 0; i < numFrames; ++i)
        notes[(size_t) i] = noteFor (ys[i], envelope.next (level, mono[i]));

    envelope.yold[0] = level;
    y = ys[numFrames - 1];

    // Frequencies into gains, sharpness into the tanh's argument, phases sample by sample.
    blockmath::midiToHz (notes.data(), gains, numFrames);

    // In locals, so that the phase's recursion stays in registers.
    auto phaseNow = phase, increment = phaseIncrement, f = frequency;

    for (int i = 0; i < numFrames; ++i)
    {
        f = frequencyOf (gains[i], mono[i]);
        sharpness[(size_t) i] = sharpnessAt (f);
        phases[(size_t) i] = phaseNow;
        advance (phaseNow, increment, f);
    }

    phase = phaseNow;
    phaseIncrement = increment;
    frequency = f;

    for (int i = 0; i < numFrames; ++i)
        sharpness[(size_t) i] = sharpness[(size_t) i] * std::sin (phases[(size_t) i]);

    blockmath::tanh (sharpness.data(), sharpness.data(), numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        // The depth follows X only where X moved: the same X gives the same target.
        if (std::memcmp (&xs[i], &x, sizeof x) != 0)
        {
            x = xs[i];
            update();
        }

        const auto modulatorNow = 0.5f + 0.5f * sharpness[(size_t) i];
        gains[i] = gainFor (depth.getNextValue(), modulatorNow);
    }

    modulator = 0.5f + 0.5f * sharpness[(size_t) numFrames - 1];
}
