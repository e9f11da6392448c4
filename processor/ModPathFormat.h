#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

// The modulation path as its "ModData" tree holds it, in the processor, the state, preset files
// and the path editor: "size", the node count (an int), and for each node i from 0 the properties
// "X<i>" and "Y<i>" (doubles, normalised to the pad, Y 0 at the top). Properties of nodes at or
// above "size" may linger (the path editor leaves them after a delete), and every reader takes
// "size" as the count and ignores the rest. Values may be numbers or, after XML, text.
namespace ModPathFormat
{
    const juce::Identifier treeType { "ModData" };
    const juce::Identifier sizeProperty { "size" };

    // The most nodes any reader takes: a played path holds at most this many points, its closing
    // point included, so further nodes are never played.
    constexpr int maxNodes = 16;

    juce::Identifier xProperty (int node);
    juce::Identifier yProperty (int node);

    // "X" or "Y" followed by decimal digits, whatever the index.
    bool isCoordinateProperty (const juce::Identifier& name);

    // "size" as a node count: text read as an integer the way JUCE reads one (digits up to the first
    // other character, no number as 0), a number as its whole part, anything unusable as 0; limited
    // to 0..maxNodes.
    int nodeCountOf (const juce::var& size);
    int readNodeCount (const juce::ValueTree& tree);

    // A coordinate as a number: text read as a decimal number (no number as 0, beyond double range
    // as NaN), a missing one as 0.
    double coordinateValue (const juce::var& value);

    // A node as it is played: a coordinate that is not finite as a float reads as 0, as a missing
    // one does.
    juce::Point<float> readNode (const juce::ValueTree& tree, int node);

    // The nodes "size" counts, in path order.
    std::vector<juce::Point<float>> readNodes (const juce::ValueTree& tree);

    void writeNodeCount (juce::ValueTree& tree, int count);
    void writeNode (juce::ValueTree& tree, int node, juce::Point<double> position);

    // Replaces the whole path: the tree keeps no other property.
    template <typename Value>
    void writeNodes (juce::ValueTree& tree, const std::vector<juce::Point<Value>>& nodes)
    {
        tree.removeAllProperties (nullptr);
        writeNodeCount (tree, static_cast<int> (nodes.size()));

        for (size_t i = 0; i < nodes.size(); ++i)
            writeNode (tree, static_cast<int> (i), nodes[i].toDouble());
    }

    // A path read from a state or preset as the processor keeps it: "size" and the coordinates of
    // nodes below maxNodes, as plain numbers, and nothing else. Invalid when one of them is
    // unusable (not finite, or so far off the pad that squared distances between nodes would
    // overflow in single precision); the caller then keeps the path it has.
    juce::ValueTree readStoredPath (const juce::ValueTree& stored);
}
