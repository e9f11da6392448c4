/*
 * Edits a path of nodes joined by straight lines and keeps it in a value tree. Each node holds a
 * normalised position, with Y growing downwards. placeNode derives its bounds from that and
 * resetJoins copies the centres into the joins, so a move needs both calls in this order. The
 * mouse handlers change nodes first and then the tree: updateValueTreeIndex for a moved node,
 * updateValueTree after adding or deleting. loadPath goes the other way and rebuilds the nodes
 * from a tree. Dragging and hovering refer to nodes by index, which changes to the list can make
 * stale.
 */
#include "XYPadMod.h"

#include "processor/ApproximateEquality.h"

#include <cstdlib>

namespace
{
    float limitToUnit (float value)
    {
        return juce::jlimit (0.0f, 1.0f, value);
    }

    // Writes a coordinate unless the tree already holds one that is approximately equal, so that
    // a drag that moves a node by less than a float step does not touch the tree.
    void writeCoordinate (juce::ValueTree& tree, const juce::Identifier& name, float value)
    {
        if (! approximatelyEqual ((float) ModPathFormat::coordinateValue (tree.getProperty (name)), value))
            tree.setProperty (name, (double) value, nullptr);
    }

    juce::Point<float> integerPosition (const juce::MouseEvent& event)
    {
        return { (float) event.x, (float) event.y };
    }

    // The line shortened by up to `amount` at each end, the start first.
    juce::Line<float> shortened (juce::Line<float> line, float amount)
    {
        const auto length = line.getLength();

        // getPointAlongLine divides by the length, so a line without any is returned as it is.
        if (approximatelyEqual (length, 0.0f))
            return line;

        // With amount 7, a line of length 20 keeps the part from 7 to 13. One of length 10 starts
        // at 7 with 3 remaining, and its end is drawn back by just those 3, so it shrinks to a
        // point instead of reversing.
        const auto start = line.getPointAlongLine (juce::jmin (amount, length));
        const juce::Line<float> rest { start, line.getEnd() };
        const auto remaining = rest.getLength();

        if (approximatelyEqual (remaining, 0.0f))
            return rest;

        return { start, rest.getPointAlongLine (remaining - juce::jmin (amount, remaining)) };
    }
}

XYPadMod::XYPadMod() = default;

XYPadMod::~XYPadMod()
{
    joins.clear();
    nodes.clear();
}

int XYPadMod::hitNode (juce::Point<float> point) const
{
    // The test uses the square around the ring, so its corners count too. Where nodes overlap, the
    // lowest index wins.
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i]->bounds.contains (point))
            return i;

    return -1;
}

int XYPadMod::hitJoin (juce::Point<float> point) const
{
    for (int i = 0; i < joins.size(); ++i)
    {
        const auto s = joins[i]->start;
        const auto e = joins[i]->end;
        const auto d = e - s;
        const auto lengthSquared = d.x * d.x + d.y * d.y;
        auto distance = juce::jmin (point.getDistanceFrom (s), point.getDistanceFrom (e));

        if (lengthSquared > 0.0f)
        {
            // t tells where the perpendicular from the point meets the join, 0 at the start and 1
            // at the end; outside that range the nearer end counts. For a join from (0, 0) to
            // (100, 0) and the point (50, 3), t is 0.5 and the distance 3, a hit at scale 1, where
            // the limit is 5.
            const auto t = (double) (point - s).getDotProduct (d) / (double) lengthSquared;

            if (t >= 0.0 && t <= 1.0)
            {
                const juce::Point<float> foot { (float) ((double) s.x + t * (double) d.x),
                                                (float) ((double) s.y + t * (double) d.y) };
                distance = point.getDistanceFrom (foot);
            }
        }

        if (distance < joinHitRadius)
            return i;
    }

    return -1;
}

void XYPadMod::placeNode (PathNode& node) const
{
    const auto size = juce::Point<float> (nodeArea.getWidth(), nodeArea.getHeight());
    const auto centre = nodeArea.getPosition() + node.position * size;
    // Only the drawn centre is limited; node.position keeps any excess from a group drag. In an
    // area from 7 to 349, position 0.5 is drawn at 7 + 0.5 * 342 = 178 and 1.2 at 349.
    const juce::Point<float> limited { juce::jlimit (nodeArea.getX(), nodeArea.getRight(), centre.x),
                                       juce::jlimit (nodeArea.getY(), nodeArea.getBottom(), centre.y) };
    node.bounds = juce::Rectangle<float> (2.0f * nodeRadius, 2.0f * nodeRadius).withCentre (limited);
}

// A point of the node area as a normalised position; an axis without extent reads as 0.
juce::Point<float> XYPadMod::toPosition (juce::Point<float> point) const
{
    const auto offset = point - nodeArea.getPosition();
    return { nodeArea.getWidth() > 0.0f ? offset.x / nodeArea.getWidth() : 0.0f,
             nodeArea.getHeight() > 0.0f ? offset.y / nodeArea.getHeight() : 0.0f };
}

void XYPadMod::deselectAll()
{
    for (auto* node : nodes)
        node->selected = false;
}

void XYPadMod::forgetPointerState()
{
    dragMode = idle;
    draggedNode = -1;
    hoveredNode = -1;
    numSelected = 0;
    lassoArea = {};
}

void XYPadMod::mouseMove (const juce::MouseEvent& event)
{
    const auto hit = hitNode (integerPosition (event));

    if (hit != hoveredNode)
    {
        hoveredNode = hit;
        repaint();
    }
}

void XYPadMod::mouseDown (const juce::MouseEvent& event)
{
    // JUCE calls mouseDoubleClick itself for a second press. Leaving before the alt test keeps an
    // alt double click from running it twice for that press.
    if (event.getNumberOfClicks() >= 2)
        return;

    if (event.mods.isAltDown())
    {
        mouseDoubleClick (event);
        return;
    }

    lassoArea = {};

    if (const auto hit = hitNode (integerPosition (event)); hit >= 0)
    {
        draggedNode = hit;
        dragMode = movingNodes;

        // A press on a selected node keeps the whole selection, to drag it as a group.
        if (! nodes[hit]->selected)
        {
            deselectAll();
            nodes[hit]->selected = true;
            numSelected = 1;
        }
    }
    else
    {
        draggedNode = -1;
        deselectAll();
        numSelected = 0;
        dragMode = lasso;
    }

    repaint();
}

void XYPadMod::mouseDrag (const juce::MouseEvent& event)
{
    if (dragMode == movingNodes)
    {
        if (! juce::isPositiveAndBelow (draggedNode, nodes.size()))
            return;

        const auto mouse = integerPosition (event);
        const juce::Point<float> point { juce::jlimit (nodeArea.getX(), nodeArea.getRight(), mouse.x),
                                         juce::jlimit (nodeArea.getY(), nodeArea.getBottom(), mouse.y) };
        auto& grabbed = *nodes[draggedNode];

        if (numSelected < 2)
        {
            // The point is already limited to the node area, so a node dragged alone stays within
            // 0 to 1.
            grabbed.position = toPosition (point);
            placeNode (grabbed);
            updateValueTreeIndex (draggedNode);
        }
        else
        {
            // Positions move without limit while the button is held, so a group pushed against
            // an edge keeps its shape and comes back whole; the tree receives limited values.
            const auto delta = toPosition (point) - toPosition (grabbed.bounds.getCentre());

            // delta is taken before the loop because the loop also moves the grabbed node. If that
            // node goes from 0.2 to 0.5, another one at 0.9 gets 1.2, is drawn at the edge and
            // stored as 1; dragging back by 0.3 returns it to 0.9.
            for (int i = 0; i < nodes.size(); ++i)
            {
                if (! nodes[i]->selected)
                    continue;

                nodes[i]->position += delta;
                placeNode (*nodes[i]);
                updateValueTreeIndex (i);
            }
        }

        resetJoins();
        repaint();
        return;
    }

    const auto offset = event.getOffsetFromDragStart();

    if (offset.x == 0 || offset.y == 0)
    {
        lassoArea = {};
        return;
    }

    const auto downPosition = event.getMouseDownPosition();
    // A drag to the left or upwards has a negative offset, so the corner moves and the size stays
    // positive: a press at (100, 100) with offset (-30, 20) gives x 70, y 100, width 30 and height
    // 20.
    lassoArea = { juce::roundToInt (downPosition.x) + juce::jmin (offset.x, 0),
                  juce::roundToInt (downPosition.y) + juce::jmin (offset.y, 0), std::abs (offset.x),
                  std::abs (offset.y) };
    // The selection is rebuilt at each step, so a node the lasso no longer covers drops out again.
    numSelected = 0;

    for (auto* node : nodes)
    {
        const auto centre = node->bounds.getCentre();
        node->selected = lassoArea.contains ((int) centre.x, (int) centre.y);

        if (node->selected)
            ++numSelected;
    }

    repaint();
}

void XYPadMod::mouseUp (const juce::MouseEvent&)
{
    // Releasing a group drag gives up the excess: a position of 1.2 becomes 1, as the tree already
    // has it, and the group's shape is then flattened for good.
    if (dragMode == movingNodes && numSelected >= 2)
        for (auto* node : nodes)
            if (node->selected)
                node->position = { limitToUnit (node->position.x), limitToUnit (node->position.y) };

    dragMode = idle;
    repaint();
}

void XYPadMod::mouseDoubleClick (const juce::MouseEvent& event)
{
    deselectAll();
    numSelected = 0;

    const auto point = integerPosition (event);
    const auto node = hitNode (point);
    const auto join = hitJoin (point);

    // Joins end at node centres, so a press on a node can hit a join as well; the node takes
    // precedence.
    if (node >= 0)
    {
        // Deleting keeps at least two nodes of a path that has them.
        if (nodes.size() >= 3)
        {
            nodes.remove (node);
            // The nodes after the deleted one have moved down an index, so the old hover index
            // could mark a different node.
            hoveredNode = -1;
            resetJoins();
            updateValueTree();
        }
    }
    else if (nodes.size() < maxEditableNodes)
    {
        // The whole component maps onto the node area, so a new node always lies inside it.
        auto* added = new PathNode();
        // At width 356 a press at x = 89 gives 0.25, which placeNode centres at 7 + 0.25 * 342 =
        // 92.5. A node can thus land beside the press, by nodeRadius at most.
        added->position = { getWidth() > 0 ? point.x / (float) getWidth() : 0.0f,
                            getHeight() > 0 ? point.y / (float) getHeight() : 0.0f };
        placeNode (*added);

        // Join i links nodes i and i + 1, so index join + 1 lies between the two. A press away
        // from the joins extends the path at its end.
        if (join >= 0)
            nodes.insert (join + 1, added);
        else
            nodes.add (added);

        resetJoins();
        updateValueTree();
    }

    draggedNode = -1;
    repaint();
}

void XYPadMod::paint (juce::Graphics& g)
{
    for (int i = 0; i < nodes.size(); ++i)
    {
        const auto& node = *nodes[i];
        const auto ring = node.bounds.reduced (1.25f);
        const auto colour = nodeColour.withAlpha (node.selected ? (juce::uint8) 0xFF : (juce::uint8) 0xBF);

        g.setColour (colour);
        g.drawEllipse (ring, 1.25f);

        if (node.selected || i == hoveredNode)
            g.fillEllipse (ring.reduced (nodeRadius / 4.0f));
    }

    g.setColour (joinColour);

    // The lines stop one node radius short of each centre, which leaves the inside of the rings
    // free.
    for (const auto* join : joins)
        g.drawLine (shortened ({ join->start, join->end }, nodeRadius), 1.5f);

    // With two nodes the closing line would only cover their join.
    if (closedLoop && nodes.size() > 2)
    {
        const juce::Line<float> centres { nodes.getFirst()->bounds.getCentre(), nodes.getLast()->bounds.getCentre() };
        const auto closing = shortened (centres, nodeRadius);
        const auto length = closing.getLength();

        if (length >= 0.1f)
        {
            g.setColour (closingLineColour);

            // Each dash is 3 long with a gap of 3, and the last is cut at the end: length 8 gives
            // 0 to 3 and 6 to 8.
            for (auto dash = 0.0f; dash < length; dash += 6.0f)
            {
                const auto dashEnd = juce::jmin (dash + 3.0f, length);
                g.drawLine ({ closing.getPointAlongLine (dash), closing.getPointAlongLine (dashEnd) }, 1.0f);
            }
        }
    }

    // mouseUp leaves lassoArea as it was, so the button and the drag mode decide whether it is
    // still shown.
    if (isMouseButtonDown() && dragMode == lasso && lassoArea.getWidth() > 0 && lassoArea.getHeight() > 0)
    {
        g.setColour (lassoColour.withAlpha ((juce::uint8) 0x40));
        g.fillRect (lassoArea);
        g.setColour (lassoColour.withAlpha ((juce::uint8) 0x80));
        g.drawRect (lassoArea, 1);
    }
}

void XYPadMod::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    scale = width / 356.0f;
    joinHitRadius = 5.0f * scale;
    nodeRadius = 7.0f * scale;
    // The inset of one radius lets a ring at the edge fit whole. placeNode reads both radius and
    // area, so they are set before the nodes are placed.
    nodeArea = { nodeRadius, nodeRadius, juce::jmax (0.0f, width - 2.0f * nodeRadius),
                 juce::jmax (0.0f, height - 2.0f * nodeRadius) };

    for (auto* node : nodes)
        placeNode (*node);

    resetJoins();
}

void XYPadMod::resetJoins()
{
    // A path of n nodes has n - 1 joins; the limit keeps an empty path at 0.
    const auto needed = juce::jmax (0, nodes.size() - 1);

    while (joins.size() < needed)
        joins.add (new PathJoin());

    while (joins.size() > needed)
        joins.removeLast();

    for (int i = 0; i < needed; ++i)
    {
        joins[i]->start = nodes[i]->bounds.getCentre();
        joins[i]->end = nodes[i + 1]->bounds.getCentre();
    }

    if (needed == 0)
        repaint();
}

void XYPadMod::updateValueTree()
{
    ModPathFormat::writeNodeCount (pathTree, nodes.size());

    // Adding or deleting a node can renumber others, so every index is written again.
    for (int i = 0; i < nodes.size(); ++i)
    {
        const auto x = limitToUnit (nodes[i]->position.x);
        const auto y = limitToUnit (nodes[i]->position.y);
        const auto xName = ModPathFormat::xProperty (i);
        const auto yName = ModPathFormat::yProperty (i);

        // An index whose coordinates are both present is updated one by one, which leaves
        // unchanged ones untouched; otherwise the node is written as a whole.
        if (pathTree.hasProperty (xName) && pathTree.hasProperty (yName))
        {
            writeCoordinate (pathTree, xName, x);
            writeCoordinate (pathTree, yName, y);
        }
        else
        {
            ModPathFormat::writeNode (pathTree, i, juce::Point<float> (x, y).toDouble());
        }
    }

    pathDirty = true;
}

void XYPadMod::updateValueTreeIndex (int index)
{
    if (! juce::isPositiveAndBelow (index, nodes.size()))
        return;

    ModPathFormat::writeNodeCount (pathTree, nodes.size());
    writeCoordinate (pathTree, ModPathFormat::xProperty (index), limitToUnit (nodes[index]->position.x));
    writeCoordinate (pathTree, ModPathFormat::yProperty (index), limitToUnit (nodes[index]->position.y));
    pathDirty = true;
}

void XYPadMod::loadPath (const juce::ValueTree& source)
{
    // The properties are copied into the existing tree, so later edits go to pathTree and not to
    // the source.
    pathTree.copyPropertiesFrom (source, nullptr);
    nodes.clear();
    // The indices and the selection count describe the nodes just deleted, so a drag in progress
    // must not go on using them.
    forgetPointerState();

    for (const auto position : ModPathFormat::readNodes (pathTree))
    {
        auto* node = nodes.add (new PathNode());
        node->position = position;
        // If the pad has no size yet, this placement is provisional; resized places the nodes
        // again.
        placeNode (*node);
    }

    resetJoins();
    repaint();
}
