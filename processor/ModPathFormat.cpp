#include "ModPathFormat.h"

#include "StateNumbers.h"

#include <cmath>

namespace
{
    constexpr double maxStoredCoordinate = 1.0e6;
}

namespace ModPathFormat
{
    juce::Identifier xProperty (int node)
    {
        return "X" + juce::String (node);
    }

    juce::Identifier yProperty (int node)
    {
        return "Y" + juce::String (node);
    }

    bool isCoordinateProperty (const juce::Identifier& name)
    {
        const auto text = name.toString();
        return text.length() > 1 && (text[0] == 'X' || text[0] == 'Y') && text.substring (1).containsOnly ("0123456789");
    }

    // A number is taken through a double: converting a NaN or huge double straight to int is undefined.
    int nodeCountOf (const juce::var& size)
    {
        const auto count = size.isString() ? static_cast<double> (StateNumbers::readInteger (size.toString()))
                                           : StateNumbers::numericValue (size);

        return count >= 1.0 ? static_cast<int> (juce::jmin (count, static_cast<double> (maxNodes))) : 0;
    }

    int readNodeCount (const juce::ValueTree& tree)
    {
        return nodeCountOf (tree.getProperty (sizeProperty));
    }

    double coordinateValue (const juce::var& value)
    {
        return StateNumbers::numericValue (value);
    }

    // A value that is not finite as a float (NaN, inf, or a double beyond float range) would carry
    // NaN into the audio.
    juce::Point<float> readNode (const juce::ValueTree& tree, int node)
    {
        auto read = [&tree] (const juce::Identifier& name)
        {
            const auto value = static_cast<float> (coordinateValue (tree.getProperty (name)));
            return std::isfinite (value) ? value : 0.0f;
        };

        return { read (xProperty (node)), read (yProperty (node)) };
    }

    std::vector<juce::Point<float>> readNodes (const juce::ValueTree& tree)
    {
        std::vector<juce::Point<float>> nodes;

        for (int i = 0, count = readNodeCount (tree); i < count; ++i)
            nodes.push_back (readNode (tree, i));

        return nodes;
    }

    void writeNodeCount (juce::ValueTree& tree, int count)
    {
        tree.setProperty (sizeProperty, count, nullptr);
    }

    void writeNode (juce::ValueTree& tree, int node, juce::Point<double> position)
    {
        tree.setProperty (xProperty (node), position.x, nullptr);
        tree.setProperty (yProperty (node), position.y, nullptr);
    }

    // Only what the format defines is kept: a state that once carried thousands of attributes in
    // its path would otherwise carry them on into every state written after it. A coordinate is
    // held as the state writes it (JUCE prints a double with 15 or 16 digits), so the state
    // written next restores exactly this path.
    juce::ValueTree readStoredPath (const juce::ValueTree& stored)
    {
        juce::ValueTree path (treeType);

        if (stored.hasProperty (sizeProperty))
            writeNodeCount (path, nodeCountOf (stored[sizeProperty]));

        for (int node = 0; node < maxNodes; ++node)
        {
            for (const auto& name : { xProperty (node), yProperty (node) })
            {
                if (! stored.hasProperty (name))
                    continue;

                const auto coordinate = coordinateValue (stored[name]);

                if (! (std::abs (coordinate) <= maxStoredCoordinate))
                    return {};

                path.setProperty (name, StateNumbers::readDouble (juce::var (coordinate).toString()), nullptr);
            }
        }

        return path;
    }
}
