#pragma once

#include "processor/ModPathFormat.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One node of the drawn path.
class PathNode
{
public:
    juce::Rectangle<float> bounds;   // the node's square on screen
    juce::Point<float> position;     // normalised to the node area, y downward; what the tree stores
    bool selected = false;
};

// The straight join between two consecutive nodes, from centre to centre.
class PathJoin
{
public:
    juce::Point<float> start;
    juce::Point<float> end;
};

// The editor of the modulation path, shown over the pad while modulation is on. Every edit is
// written at once into its own "ModData" tree and marks the path dirty; the editor's poll hands it
// to the processor.
class XYPadMod : public juce::Component
{
public:
    static constexpr int maxEditableNodes = 15;

    XYPadMod();
    ~XYPadMod() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void resetJoins();
    void updateValueTree();
    void updateValueTreeIndex (int index);

    // Replaces the path with the one in the given tree, as it stands: neither the node count nor
    // the positions are limited. Any press, drag or hover in progress is forgotten, since its node
    // may no longer exist.
    void loadPath (const juce::ValueTree& source);

    juce::ValueTree pathTree { ModPathFormat::treeType };
    bool pathDirty = false;
    juce::Colour nodeColour, lassoColour, joinColour, closingLineColour;
    int dragMode = 0; // 0 idle, 1 lasso, 2 moving nodes
    int draggedNode = -1;
    int hoveredNode = -1;
    int numSelected = 0;
    float joinHitRadius = 5.0f;
    float nodeRadius = 7.0f;
    juce::OwnedArray<PathNode> nodes;
    juce::OwnedArray<PathJoin> joins;
    juce::Rectangle<int> lassoArea;
    float scale = 1.0f;
    juce::Rectangle<float> nodeArea;
    bool closedLoop = false;

private:
    enum DragMode
    {
        idle = 0,
        lasso = 1,
        movingNodes = 2
    };

    int hitNode (juce::Point<float> point) const;
    int hitJoin (juce::Point<float> point) const;
    void placeNode (PathNode& node) const;
    juce::Point<float> toPosition (juce::Point<float> point) const;
    void deselectAll();
    void forgetPointerState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPadMod)
};
