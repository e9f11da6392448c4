#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE's VST3 hosting needs a message manager on this thread, and the editor a desktop.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
