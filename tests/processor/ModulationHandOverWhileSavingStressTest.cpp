#include "support/PassThroughProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Hosts save state from threads of their own while the editor's poll replaces the path's
// properties on the message thread: every saved path must be one whole path.
TEST (ModulationHandOverWhileSavingStressTest, SavedStateHoldsOneWholePathWhileTheEditorReplacesIt)
{
    PassThroughProcessor processor;
    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, tornPaths { 0 };

    std::thread host ([&]
    {
        while (! done.load())
        {
            const auto state = processor.getStateAsXml();
            const auto* path = state->getChildByName ("ModData");

            if (path == nullptr)
            {
                ++tornPaths;
                continue;
            }

            // Generation g writes g % 7 + 2 nodes, each at (g, g).
            const auto size = path->getIntAttribute ("size", -1);
            const auto generation = path->getIntAttribute ("X0", -1);
            auto whole = size == generation % 7 + 2 && path->getNumAttributes() == 1 + 2 * size;

            for (int i = 0; whole && i < size; ++i)
                whole = path->getIntAttribute ("X" + juce::String (i), -1) == generation
                     && path->getIntAttribute ("Y" + juce::String (i), -1) == generation;

            if (! whole && generation >= 0)
                ++tornPaths;

            ++saves;
        }
    });

    for (int generation = 0; generation < 20000 || saves.load() < 200; ++generation)
    {
        juce::ValueTree path ("ModData");
        const auto size = generation % 7 + 2;
        path.setProperty ("size", size, nullptr);

        for (int i = 0; i < size; ++i)
        {
            path.setProperty ("X" + juce::String (i), generation, nullptr);
            path.setProperty ("Y" + juce::String (i), generation, nullptr);
        }

        processor.replaceModData (path);
    }

    done = true;
    host.join();

    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (tornPaths.load(), 0);
}
