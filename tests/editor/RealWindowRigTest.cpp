/*
 * Checks, on a real desktop window, that simulated mouse moves, clicks and drags arrive at JUCE
 * buttons. Each step goes through the window helper, and the test then reads hover, down and click
 * state from two side-by-side buttons.
 */
#include "support/RealWindow.h"

#include <gtest/gtest.h>

namespace
{
    struct TwoButtons : public juce::Component
    {
        TwoButtons()
        {
            setSize (200, 100);
            addAndMakeVisible (left);
            addAndMakeVisible (right);
            left.setBounds (10, 10, 80, 80);
            right.setBounds (110, 10, 80, 80);
            left.onClick = [this] { ++leftClicks; };
        }

        juce::TextButton left { "left" }, right { "right" };
        int leftClicks = 0;
    };

    using RealWindowRig = realwindow::RealWindowTest;
}

TEST_F (RealWindowRig, HoverFollowsTheMouseAndAClickReachesTheButton)
{
    TwoButtons content;
    realwindow::DesktopWindow window (content);
    ASSERT_TRUE (window.isOnScreen());

    window.moveMouseTo (content.left);
    EXPECT_TRUE (content.left.isMouseOver());
    EXPECT_TRUE (content.left.isOver());
    EXPECT_FALSE (content.right.isOver());

    window.moveMouseTo (content.right);
    EXPECT_FALSE (content.left.isOver());
    EXPECT_TRUE (content.right.isMouseOver());

    window.click (content.left);
    EXPECT_EQ (content.leftClicks, 1);
    EXPECT_TRUE (content.left.isOver());
    EXPECT_FALSE (content.left.isDown());

    // Both points lie inside the 80 by 80 button, so the release still counts as a click and the
    // count goes from 1 to 2.
    window.drag (content.left, { 40, 40 }, { 60, 50 });
    EXPECT_EQ (content.leftClicks, 2);
}
