#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE's message manager must exist for timers, properties files and editors.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
