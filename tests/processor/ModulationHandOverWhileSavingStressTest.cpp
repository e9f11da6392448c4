/*
 * Runs a thread that keeps saving the processor's state while the test thread keeps replacing the
 * modulation path, and counts saved paths that mix two replacements. Each replacement derives its
 * node count and coordinates from one generation number, so the saving thread can judge a path
 * from its contents alone, with no further synchronisation.
 */
#include "processor/ModPathFormat.h"
#include "support/PassThroughProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
            const auto* path = state->getChildByName (ModPathFormat::treeType);

            if (path == nullptr)
            {
                ++tornPaths;
                continue;
            }

            // Generation g writes g % 7 + 2 nodes, each at (g, g).
            const auto attribute = [path] (const juce::Identifier& name) { return path->getIntAttribute (name.toString(), -1); };
            const auto size = attribute (ModPathFormat::sizeProperty);
            const auto generation = attribute (ModPathFormat::xProperty (0));
            // The attributes are the size plus an x and a y per node. Generation 6 has 8 nodes and
            // 17 attributes, generation 7 only 2 and 5, so nodes left over from a longer path
            // break the count.
            auto whole = size == generation % 7 + 2 && path->getNumAttributes() == 1 + 2 * size;

            for (int i = 0; whole && i < size; ++i)
                whole = attribute (ModPathFormat::xProperty (i)) == generation
                     && attribute (ModPathFormat::yProperty (i)) == generation;

            if (! whole && generation >= 0)
                ++tornPaths;

            ++saves;
        }
    });

    // Continues past 20000 generations until 200 saves are done, so a slowly scheduled host thread
    // still overlaps with the replacements.
    for (int generation = 0; generation < 20000 || saves.load() < 200; ++generation)
    {
        juce::ValueTree path (ModPathFormat::treeType);
        const auto size = generation % 7 + 2;
        const std::vector<juce::Point<double>> nodes ((size_t) size, { (double) generation, (double) generation });
        ModPathFormat::writeNodes (path, nodes);

        processor.replaceModData (path);
    }

    // Must come before the join, since the host thread loops until it sees this flag.
    done = true;
    host.join();

    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (tornPaths.load(), 0);
}
