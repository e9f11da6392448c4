/*
 * Exercises the node path editor by loading paths, sending mouse input and comparing three views
 * of the same data: the nodes' normalised positions, their pixel centres and the properties in the
 * value tree. Most cases call the editor directly through a simulated mouse; the last two need a
 * real window because painting depends on the desktop's mouse state. Paths are described by pixel
 * centres, turned into positions, written to a tree and loaded. The pixel numbers hold for an
 * editor of 356 x 356, so the size has to be set before they mean anything.
 */
#include "editor/XYPadMod.h"
#include "processor/ModPathFormat.h"
#include "support/DirectMouse.h"
#include "support/RealWindow.h"
#include "support/SnapshotReference.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using Points = std::vector<juce::Point<float>>;

    // On a 356 x 356 editor the node radius is 7 and the node area (7, 7, 342, 342).
    constexpr float side = 356.0f;
    constexpr float areaStart = 7.0f;
    constexpr float areaSize = 342.0f;

    // Inverse of how a node is placed: its centre lies at 7 + position * 342. Centre 178 gives
    // (178 - 7) / 342 = 0.5. Centres outside the node area give positions below 0 or above 1, as
    // nothing is limited here.
    juce::Point<float> positionOfCentre (juce::Point<float> centre)
    {
        return (centre - juce::Point<float> (areaStart, areaStart)) / areaSize;
    }

    juce::ValueTree pathOf (const Points& positions)
    {
        juce::ValueTree tree (ModPathFormat::treeType);
        ModPathFormat::writeNodes (tree, positions);
        return tree;
    }

    // A path whose node centres lie on the given pixels.
    juce::ValueTree pathThrough (const Points& centres)
    {
        Points positions;
        for (auto centre : centres)
            positions.push_back (positionOfCentre (centre));
        return pathOf (positions);
    }

    // For centres that went from pixels to a float position and back, where rounding can cost the
    // last digits. Values that are exact in binary, such as 0.5, are compared with EXPECT_EQ
    // instead.
    void expectNear (juce::Point<float> actual, juce::Point<float> expected)
    {
        EXPECT_NEAR (actual.x, expected.x, 1.0e-3f);
        EXPECT_NEAR (actual.y, expected.y, 1.0e-3f);
    }

    class XYPadModTest : public ::testing::Test
    {
    protected:
        void SetUp() override { editor.setSize ((int) side, (int) side); }

        void load (const juce::ValueTree& tree) { editor.loadPath (tree); }
        void loadThrough (const Points& centres) { load (pathThrough (centres)); }

        // The index must belong to an existing node, so a test that changes the count asserts the
        // size before asking for a centre.
        juce::Point<float> centreOf (int node) const { return editor.nodes[node]->bounds.getCentre(); }

        // A missing property converts to 0.0 here, the same as a node on the left edge. Use
        // hasProperty where the difference matters.
        double storedX (int node) const { return (double) editor.pathTree.getProperty (ModPathFormat::xProperty (node)); }
        double storedY (int node) const { return (double) editor.pathTree.getProperty (ModPathFormat::yProperty (node)); }

        int storedSize() const { return (int) editor.pathTree.getProperty (ModPathFormat::sizeProperty); }

        // Both ways the editor takes a double click: a real one, and a press with Alt.
        void addOrDelete (juce::Point<float> point, bool withAlt)
        {
            // The Alt press is a single click (count 1), so the modifier alone has to trigger the
            // action; the release ends the press before the next call.
            if (withAlt)
            {
                mouse.press (point, 1, juce::ModifierKeys::altModifier);
                mouse.release (point);
            }
            else
            {
                mouse.doubleClick (point);
            }
        }

        XYPadMod editor;
        // Refers to the editor, so it has to be declared after it: it is built later and destroyed
        // earlier.
        testsupport::DirectMouse mouse { editor };
    };

    // The parameter is handed to addOrDelete: false for a double click, true for an Alt press.
    class XYPadModDoubleClickTest : public XYPadModTest, public ::testing::WithParamInterface<bool>
    {
    };

    // Starts without loading a path, so the first node has no neighbour and no join can exist yet;
    // the second one creates the join, whose ends must match the centres exactly.
    TEST_P (XYPadModDoubleClickTest, AnEmptyPathGrowsNodeByNodeAndJoinsThem)
    {
        addOrDelete ({ 100, 100 }, GetParam());
        ASSERT_EQ (editor.nodes.size(), 1);
        EXPECT_EQ (editor.joins.size(), 0);

        addOrDelete ({ 250, 200 }, GetParam());
        ASSERT_EQ (editor.nodes.size(), 2);
        ASSERT_EQ (editor.joins.size(), 1);
        EXPECT_EQ (editor.joins[0]->start, centreOf (0));
        EXPECT_EQ (editor.joins[0]->end, centreOf (1));
        EXPECT_EQ (storedSize(), 2);
        EXPECT_TRUE (editor.pathDirty);
    }

    // A click is divided by the full side, not converted with positionOfCentre: 0 / 356 = 0 puts
    // the centre at 7, and 178 / 356 = 0.5 puts it at 7 + 171 = 178. The two mappings agree only
    // in the middle; a click at x = 100 gives a centre near 103.07.
    TEST_P (XYPadModDoubleClickTest, NewNodesMapTheWholeComponentOntoTheNodeArea)
    {
        addOrDelete ({ 0, 0 }, GetParam());
        addOrDelete ({ 178, 178 }, GetParam());

        ASSERT_EQ (editor.nodes.size(), 2);
        EXPECT_EQ (editor.nodes[0]->position, juce::Point<float> (0.0f, 0.0f));
        EXPECT_EQ (centreOf (0), juce::Point<float> (areaStart, areaStart));
        EXPECT_EQ (editor.nodes[1]->position, juce::Point<float> (0.5f, 0.5f));
        EXPECT_EQ (storedX (1), 0.5);
        EXPECT_EQ (storedY (1), 0.5);
    }

    // With two nodes the click deletes nothing and leaves pathDirty false, yet it still clears the
    // node's selection. With three, the middle node goes and a single join spans the remaining
    // two.
    TEST_P (XYPadModDoubleClickTest, DeletingNeedsThreeNodesAndJoinsTheNeighbours)
    {
        loadThrough ({ { 50, 50 }, { 300, 50 } });
        editor.nodes[0]->selected = true;
        addOrDelete ({ 50, 50 }, GetParam());
        EXPECT_EQ (editor.nodes.size(), 2);
        EXPECT_FALSE (editor.nodes[0]->selected);
        EXPECT_FALSE (editor.pathDirty);

        loadThrough ({ { 50, 50 }, { 178, 300 }, { 300, 50 } });
        addOrDelete ({ 178, 300 }, GetParam());
        ASSERT_EQ (editor.nodes.size(), 2);
        ASSERT_EQ (editor.joins.size(), 1);
        EXPECT_EQ (editor.joins[0]->start, centreOf (0));
        expectNear (editor.joins[0]->end, { 300, 50 });

        // The tree keeps the properties of the index that is gone; "size" tells the count.
        EXPECT_EQ (storedSize(), 2);
        EXPECT_TRUE (editor.pathTree.hasProperty (ModPathFormat::xProperty (2)));
        EXPECT_TRUE (editor.pathTree.hasProperty (ModPathFormat::yProperty (2)));
        // The former node 2 has moved down to index 1, so its values must have been written again
        // under the new index.
        EXPECT_FLOAT_EQ ((float) storedX (1), (float) positionOfCentre ({ 300, 50 }).x);
    }

    TEST_P (XYPadModDoubleClickTest, FifteenNodesTakeNoMoreButStillDelete)
    {
        Points centres;
        // The zigzag keeps the joins clear of the nodes: (30, 120) is the middle of the join from
        // (20, 100) to (40, 140) and about 22 px from both ends, well outside the node radius of
        // 7.
        for (int i = 0; i < 15; ++i)
            centres.push_back ({ 20.0f + 20.0f * (float) i, i % 2 == 0 ? 100.0f : 140.0f });
        loadThrough (centres);

        addOrDelete ({ 30, 120 }, GetParam());  // on the first join
        addOrDelete ({ 178, 300 }, GetParam()); // away from every node and join
        EXPECT_EQ (editor.nodes.size(), 15);

        // Hits node 0 exactly, which shows that the limit stops additions without blocking
        // deletion.
        addOrDelete ({ 20, 100 }, GetParam());
        EXPECT_EQ (editor.nodes.size(), 14);
        EXPECT_EQ (storedSize(), 14);
    }

    TEST_P (XYPadModDoubleClickTest, ANearJoinTakesTheNewNodeOthersAppendIt)
    {
        loadThrough ({ { 50, 178 }, { 300, 178 } });

        // Appending this node also creates a second join, from (300, 178) to the new centre near
        // (103.07, 182.80).
        addOrDelete ({ 100, 183 }, GetParam()); // 5 px from the join: not closer than the hit radius
        ASSERT_EQ (editor.nodes.size(), 3);
        EXPECT_EQ (editor.nodes[2]->position, juce::Point<float> (100.0f / side, 183.0f / side));

        // The second join passes closer still: at x = 175 it lies near y = 181.05, less than 1 px
        // away. The node nevertheless goes to index 1, so the earlier join within reach wins, not
        // the nearest one.
        addOrDelete ({ 175, 182 }, GetParam()); // 4 px: between the join's two nodes
        ASSERT_EQ (editor.nodes.size(), 4);
        EXPECT_EQ (editor.nodes[1]->position, juce::Point<float> (175.0f / side, 182.0f / side));
        EXPECT_EQ (editor.joins.size(), 3);
        EXPECT_EQ (storedSize(), 4);
        EXPECT_FLOAT_EQ ((float) storedX (1), 175.0f / side);
    }

    // Bool() yields false and true, so each parameterised test runs twice; the lambda gives the
    // runs readable names made of letters, as GoogleTest requires.
    INSTANTIATE_TEST_SUITE_P (DoubleClickAndAltPress, XYPadModDoubleClickTest, ::testing::Bool(),
                              [] (const ::testing::TestParamInfo<bool>& test) { return test.param ? "AltPress" : "DoubleClick"; });

    TEST_F (XYPadModTest, TheClosingLineIsNoJoin)
    {
        editor.closedLoop = true;
        loadThrough ({ { 50, 50 }, { 300, 50 }, { 300, 300 } });

        // On the dashed line from the first node to the last: appended, between last and first.
        addOrDelete ({ 175, 175 }, false);
        // Index 3 tells this from an insertion into one of the two real joins, which would land at
        // index 1 or 2.
        ASSERT_EQ (editor.nodes.size(), 4);
        EXPECT_EQ (editor.nodes[3]->position, juce::Point<float> (175.0f / side, 175.0f / side));
    }

    // Each axis is limited by itself: a drag to (-50, 400) gives centre (7, 349), stored as x = 0
    // and y = 1. The tree and the join follow during the drag, before the button is released.
    TEST_F (XYPadModTest, ASingleNodeDraggedOffThePadStaysOnTheNodeAreaEdge)
    {
        loadThrough ({ { 178, 178 }, { 300, 300 } });

        mouse.press ({ 178, 178 });
        mouse.drag ({ -50, 400 });
        EXPECT_EQ (centreOf (0), juce::Point<float> (areaStart, areaStart + areaSize));
        EXPECT_EQ (storedX (0), 0.0);
        EXPECT_EQ (storedY (0), 1.0);
        EXPECT_EQ (editor.joins[0]->start, centreOf (0));

        mouse.drag ({ 400, -50 });
        mouse.release ({ 400, -50 });
        EXPECT_EQ (storedX (0), 1.0);
        EXPECT_EQ (storedY (0), 0.0);
        EXPECT_EQ (editor.nodes[0]->position, juce::Point<float> (1.0f, 0.0f));
    }

    TEST_F (XYPadModTest, AGroupPushedAgainstAnEdgeKeepsItsShapeUntilReleased)
    {
        loadThrough ({ { 100, 100 }, { 300, 100 }, { 200, 250 } });
        // (300 - 7) / 342, about 0.857: the value that node 1 must return to when the group is
        // pulled back.
        const auto original = editor.nodes[1]->position;

        // The lasso from (50, 50) to (320, 150) takes in the two upper nodes and leaves out the
        // one at (200, 250).
        mouse.press ({ 50, 50 });
        mouse.drag ({ 320, 150 });
        mouse.release ({ 320, 150 });
        ASSERT_EQ (editor.numSelected, 2);

        // Pressing a selected node moves the whole selection. The shift of 50 px would take node 1
        // from 300 to 350, a position of 343 / 342, while the area ends at 349; the tree gets the
        // limited value 1.
        mouse.press ({ 100, 100 });
        mouse.drag ({ 150, 100 });
        EXPECT_EQ (centreOf (1).x, areaStart + areaSize); // drawn on the edge
        EXPECT_GT (editor.nodes[1]->position.x, 1.0f);     // while its position lies beyond it
        EXPECT_EQ (storedX (1), 1.0);

        // Back at the press point the offset is zero. Had the position been limited during the
        // drag, node 1 would now be 1 px short of where it began.
        mouse.drag ({ 100, 100 });
        EXPECT_NEAR (editor.nodes[1]->position.x, original.x, 1.0e-6f);
        EXPECT_NEAR (centreOf (1).x, 300.0f, 1.0e-3f);
        EXPECT_NEAR (storedX (1), original.x, 1.0e-6);
        mouse.release ({ 100, 100 });

        // Released while pushed: the positions are limited and the shape stays squeezed.
        mouse.press ({ 100, 100 });
        mouse.drag ({ 150, 100 });
        mouse.release ({ 150, 100 });
        EXPECT_EQ (editor.nodes[1]->position.x, 1.0f);

        // Node 0 is now at 150 and node 1 at 349, so moving both back by 50 gives 100 and 299: the
        // spacing has shrunk from 200 to 199 px.
        mouse.press ({ 150, 100 });
        mouse.drag ({ 100, 100 });
        mouse.release ({ 100, 100 });
        EXPECT_NEAR (centreOf (1).x, 349.0f - 50.0f, 1.0e-3f);
        EXPECT_EQ (editor.nodes[2]->position, positionOfCentre ({ 200, 250 })); // not selected, not moved
    }

    TEST_F (XYPadModTest, TheLassoHasHalfOpenEdgesAndIsNotDrawnWithoutAButtonHeld)
    {
        loadThrough ({ { 100, 100 }, { 200, 200 } });

        mouse.press ({ 50, 50 });
        mouse.drag ({ 100, 100 });
        // The rectangle starts at 50 and is 50 wide, so its right and bottom edges at 100 are
        // excluded and the node at (100, 100) stays out. One more pixel in both directions takes
        // it in.
        EXPECT_EQ (editor.lassoArea, juce::Rectangle<int> (50, 50, 50, 50));
        EXPECT_FALSE (editor.nodes[0]->selected);
        EXPECT_EQ (editor.numSelected, 0);

        mouse.drag ({ 101, 101 });
        EXPECT_TRUE (editor.nodes[0]->selected);
        EXPECT_EQ (editor.numSelected, 1);

        // Dragging back across the start: the lasso spans from the drag point to the press.
        mouse.drag ({ 10, 10 });
        // The selection is worked out again on each of these drags, so node 0, selected a moment
        // ago, is dropped once the lasso no longer covers it.
        EXPECT_EQ (editor.lassoArea, juce::Rectangle<int> (10, 10, 40, 40));
        EXPECT_EQ (editor.numSelected, 0);

        // A zero-width offset empties the lasso and leaves the selection alone.
        mouse.drag ({ 250, 101 });
        // Set by hand as a marker: the lasso never reached this node, and recomputing the
        // selection from an empty rectangle would clear the flag.
        editor.nodes[1]->selected = true;
        mouse.drag ({ 50, 210 });
        EXPECT_TRUE (editor.lassoArea.isEmpty());
        EXPECT_TRUE (editor.nodes[1]->selected);
        mouse.release ({ 50, 210 });
        EXPECT_EQ (editor.dragMode, 0);
    }

    // Loading replaces the nodes while indices from the old path are still held. Node 5 does not
    // exist in a path of two, so the drag, hover and selection have to be reset along with the
    // load.
    TEST_F (XYPadModTest, AStateLoadDuringADragForgetsThePressAndHover)
    {
        loadThrough ({ { 50, 50 }, { 100, 50 }, { 150, 50 }, { 200, 50 }, { 250, 50 }, { 300, 50 } });
        mouse.move ({ 300, 50 });
        EXPECT_EQ (editor.hoveredNode, 5);

        mouse.press ({ 300, 50 });
        mouse.drag ({ 300, 100 });
        ASSERT_EQ (editor.draggedNode, 5);

        load (pathThrough ({ { 60, 60 }, { 120, 120 } }));
        EXPECT_EQ (editor.draggedNode, -1);
        EXPECT_EQ (editor.hoveredNode, -1);
        EXPECT_EQ (editor.numSelected, 0);
        EXPECT_EQ (editor.dragMode, 0);

        // The simulated button is still down from the old path; these events must neither move a
        // new node nor change the stored size.
        mouse.drag ({ 310, 150 });
        mouse.release ({ 310, 150 });
        ASSERT_EQ (editor.nodes.size(), 2);
        expectNear (centreOf (1), { 120, 120 });
        EXPECT_EQ (storedSize(), 2);

        // A group grabbed by its last node, then a shorter path: the rest of the drag moves nothing.
        loadThrough ({ { 50, 50 }, { 100, 50 }, { 150, 50 } });
        // This lasso covers the three nodes, so the next press grabs the group by index 2, which
        // the path of one node loaded below does not have.
        mouse.press ({ 10, 10 });
        mouse.drag ({ 200, 80 });
        mouse.release ({ 200, 80 });
        mouse.press ({ 150, 50 });
        load (pathThrough ({ { 60, 60 } }));
        mouse.drag ({ 170, 90 });
        mouse.release ({ 170, 90 });
        expectNear (centreOf (0), { 60, 60 });
    }

    // The hover is an index, and index 2 would point past the end once two nodes are left.
    TEST_F (XYPadModTest, DeletingTheHoveredNodeClearsTheHover)
    {
        loadThrough ({ { 50, 50 }, { 100, 50 }, { 150, 50 } });
        mouse.move ({ 150, 50 });
        ASSERT_EQ (editor.hoveredNode, 2);

        mouse.doubleClick ({ 150, 50 });
        EXPECT_EQ (editor.nodes.size(), 2);
        EXPECT_EQ (editor.hoveredNode, -1);
    }

    // The limit of fifteen applies to adding, not to loading: sixteen nodes appear, can be dragged
    // and keep their stored size. Deleting one leaves fifteen, which is still too many to add
    // another.
    TEST_F (XYPadModTest, AStoredPathOfSixteenNodesIsShownAndKept)
    {
        Points centres;
        for (int i = 0; i < 16; ++i)
            centres.push_back ({ 20.0f + 20.0f * (float) i, 100.0f });
        loadThrough (centres);
        ASSERT_EQ (editor.nodes.size(), 16);
        EXPECT_EQ (editor.joins.size(), 15);

        mouse.doubleClick ({ 178, 300 });
        EXPECT_EQ (editor.nodes.size(), 16);

        mouse.press ({ 20, 100 });
        mouse.drag ({ 20, 150 });
        mouse.release ({ 20, 150 });
        EXPECT_EQ (storedSize(), 16);
        EXPECT_TRUE (editor.pathDirty);

        mouse.doubleClick ({ 40, 100 });
        EXPECT_EQ (editor.nodes.size(), 15);
        mouse.doubleClick ({ 178, 300 });
        EXPECT_EQ (editor.nodes.size(), 15);
    }

    // The nodes are the source and the tree the target. A stored value is replaced when it differs
    // noticeably from the node's float, and x and y are judged separately: x = 0.5 + 1e-9 stays
    // while y = 0.25 becomes 0.5.
    TEST_F (XYPadModTest, TheTreeKeepsValuesThatAreApproximatelyEqual)
    {
        loadThrough ({ { 178, 178 }, { 300, 300 } });

        // A hair's breadth from what the node holds as a float: kept as it is.
        const auto nearHalf = 0.5 + 1.0e-9;
        editor.pathTree.setProperty (ModPathFormat::xProperty (0), nearHalf, nullptr);
        editor.pathTree.setProperty (ModPathFormat::yProperty (0), 0.25, nullptr);
        editor.updateValueTree();
        EXPECT_EQ (storedX (0), nearHalf);
        EXPECT_EQ (storedY (0), 0.5);

        // A missing partner property makes both of that index written.
        editor.pathTree.removeProperty (ModPathFormat::yProperty (1), nullptr);
        editor.pathTree.setProperty (ModPathFormat::xProperty (1), 0.123, nullptr);
        editor.updateValueTree();
        // The 0.123 put into the tree by hand has given way to the node's own 293 / 342, widened
        // from float, so the comparison can be exact.
        EXPECT_EQ (storedX (1), (double) positionOfCentre ({ 300, 300 }).x);

        // An out-of-range index is refused rather than read past the nodes.
        editor.pathDirty = false;
        // In a path of two nodes, 2 and -1 lie just beyond either end. The flag was cleared above
        // so that any write by these calls would show.
        editor.updateValueTreeIndex (2);
        editor.updateValueTreeIndex (-1);
        EXPECT_FALSE (editor.pathDirty);
    }

    TEST_F (XYPadModTest, AReloadTakesTheTreeAsItStands)
    {
        auto tree = pathOf ({ { 0.25f, 0.75f }, { 1.5f, -0.5f } });
        load (tree);
        ASSERT_EQ (editor.nodes.size(), 2);
        // Loading does not limit positions: 1.5 and -0.5 stay as stored, and only the drawn centre
        // is brought to the corner at (349, 7).
        EXPECT_EQ (editor.nodes[1]->position, juce::Point<float> (1.5f, -0.5f));
        EXPECT_EQ (centreOf (1), juce::Point<float> (areaStart + areaSize, areaStart)); // drawn on the pad

        // The x and y properties remain in the tree in both rounds, so the result depends on the
        // size property alone: zero and missing both mean an empty path.
        for (auto size : { juce::var (0), juce::var() })
        {
            if (size.isVoid())
                tree.removeProperty (ModPathFormat::sizeProperty, nullptr);
            else
                tree.setProperty (ModPathFormat::sizeProperty, size, nullptr);

            load (tree);
            EXPECT_EQ (editor.nodes.size(), 0);
            EXPECT_EQ (editor.joins.size(), 0);
        }
    }

    // Doubling the side doubles the radius, the hit distance and the area's offset. Position 0.5
    // lands at 14 + 0.5 * 684 = 356, and (0, 1) at (14, 698).
    TEST_F (XYPadModTest, ResizingScalesTheNodesAndKeepsThePositions)
    {
        loadThrough ({ { 178, 178 }, { 7, 349 } });
        editor.setSize (712, 712);

        EXPECT_FLOAT_EQ (editor.nodeRadius, 14.0f);
        EXPECT_FLOAT_EQ (editor.joinHitRadius, 10.0f);
        EXPECT_EQ (editor.nodeArea, juce::Rectangle<float> (14, 14, 684, 684));
        EXPECT_EQ (centreOf (0), juce::Point<float> (356, 356));
        EXPECT_EQ (centreOf (1), juce::Point<float> (14, 698));
        EXPECT_EQ (editor.joins[0]->end, centreOf (1));
    }

    // Hover and the held button are read from the desktop's mouse: these run in a real window.
    class XYPadModWindowTest : public realwindow::RealWindowTest
    {
    protected:
        // Gives the colours known values before anything is painted, so the tests can compare
        // single pixels; the size comes before the path, whose pixel centres assume it.
        void SetUp() override
        {
            RealWindowTest::SetUp();
            editor.setSize ((int) side, (int) side);
            editor.nodeColour = juce::Colour (0xFFEC6A58);
            editor.lassoColour = juce::Colours::cadetblue;
            editor.joinColour = juce::Colour (0xFFF19689);
            editor.loadPath (pathThrough ({ { 100, 100 }, { 200, 100 } }));
        }

        // Renders the editor anew on each call, so the pixel reflects the hover and button state
        // at that moment.
        juce::Colour pixelAt (int x, int y) { return snapshots::render (editor).getPixelAt (x, y); }

        XYPadMod editor;
    };

    TEST_F (XYPadModWindowTest, TheHoveredNodeKeepsItsDotAfterTheMouseLeaves)
    {
        realwindow::DesktopWindow window (editor);
        ASSERT_TRUE (window.isOnScreen());
        EXPECT_EQ (pixelAt (100, 100).getAlpha(), 0);

        // About 1.4 px from the centre of node 0 and so inside its radius of 7. The dot is painted
        // in the node colour with alpha 0xBF.
        window.moveMouseTo (editor, { 101, 99 });
        EXPECT_EQ (editor.hoveredNode, 0);
        EXPECT_TRUE (widgets::near (pixelAt (100, 100), juce::Colour (0xBFEC6A58)));

        window.moveMouseToScreen (editor.localPointToGlobal (juce::Point<int> (500, 500)));
        EXPECT_FALSE (editor.isMouseOver());
        EXPECT_EQ (editor.hoveredNode, 0);
        EXPECT_TRUE (widgets::near (pixelAt (100, 100), juce::Colour (0xBFEC6A58)));

        // Over the pad but 100 px below node 1: moving across empty pad clears the hover, which
        // leaving the component did not.
        window.moveMouseTo (editor, { 200, 200 });
        EXPECT_EQ (editor.hoveredNode, -1);
        EXPECT_EQ (pixelAt (100, 100).getAlpha(), 0);
    }

    TEST_F (XYPadModWindowTest, TheLassoShowsOnlyWhileTheButtonIsHeld)
    {
        realwindow::DesktopWindow window (editor);
        ASSERT_TRUE (window.isOnScreen());

        window.moveMouseTo (editor, { 50, 50 });
        window.pressMouse();
        window.moveMouseTo (editor, { 150, 160 });
        window.moveMouseTo (editor, { 160, 170 });
        EXPECT_EQ (editor.numSelected, 1);
        // (130, 140) lies inside the lasso from (50, 50) to (160, 170) and away from the node and
        // the join at y = 100, so the lasso's fill alone colours it.
        EXPECT_TRUE (widgets::near (pixelAt (130, 140), juce::Colours::cadetblue.withAlpha ((juce::uint8) 0x40)));

        window.releaseMouse();
        EXPECT_EQ (pixelAt (130, 140).getAlpha(), 0);
        EXPECT_TRUE (editor.nodes[0]->selected);

        // After an Alt press the drag selects by lasso but draws none.
        juce::Thread::sleep (600); // not a double click with the press above
        window.moveMouseTo (editor, { 300, 300 });
        // Alt is held just for the press and taken away before the drag. The third node found
        // below confirms that the press was seen with Alt.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::altModifier);
        window.pressMouse();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::altModifier);
        EXPECT_EQ (editor.nodes.size(), 3);

        window.moveMouseTo (editor, { 150, 60 });
        window.moveMouseTo (editor, { 140, 50 });
        EXPECT_TRUE (editor.nodes[1]->selected);
        // Inside the rectangle from (140, 50) to (300, 300), but nearly 29 px left of the new
        // join, which crosses y = 200 near x = 249. A drawn lasso would therefore be the one thing
        // to show here.
        EXPECT_EQ (pixelAt (220, 200).getAlpha(), 0);
        window.releaseMouse();
    }
}
