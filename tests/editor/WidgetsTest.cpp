/*
 * Checks the editor's buttons, combo box and fine-tune slider without a desktop window, by calling
 * their paint and mouse handlers directly. The button and combo box tests set public fields, give
 * the widget its bounds, then compare the computed areas or read pixels from a rendered image. The
 * slider tests send a press, drags at absolute positions and a release, and read the value after
 * each step. Where a parameter is involved, a JUCE attachment joins the slider to a
 * TysAudioProcessor. Each test builds its own widgets, so no state passes from one test to the
 * next.
 */
#include "editor/FineTuneSlider.h"
#include "editor/PathButton.h"
#include "editor/PathComboBox.h"
#include "editor/PureTextButton.h"
#include "editor/TextToggleButton.h"
#include "effect/PluginProcessor.h"
#include "support/SnapshotReference.h"
#include "support/WidgetTesting.h"

#include <gtest/gtest.h>

namespace
{
    using widgets::buttonAnd;
    using widgets::mouseEvent;

    // Big text, so that the strokes have fully covered pixels whose alpha is the text's own.
    struct BigTextLookAndFeel : juce::LookAndFeel_V4
    {
        // The height argument is ignored, so the text is 60 high whatever the button's bounds. The
        // dot test below measures its text with the same font height, so the two numbers have to
        // change together.
        juce::Font getTextButtonFont (juce::TextButton&, int) override { return juce::Font (60.0f); }
    };

    juce::Path square()
    {
        juce::Path path;
        path.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        return path;
    }

    // The top-left half of a square: it leaves the bottom-right corner of its area empty.
    juce::Path topLeftTriangle()
    {
        juce::Path path;
        path.addTriangle (0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f);
        return path;
    }
}

// The hover and press flags go straight into paintButton, so the result does not depend on where
// the mouse is. The strongest alpha in the image stands for the text, because antialiased edges
// are fainter: 0.6 gives 0.6 * 255 = 153, and the tolerance of 2 covers rounding to 8 bits.
TEST (PureTextButton, TextAlphaFollowsToggleAndHoverButNotPress)
{
    BigTextLookAndFeel lookAndFeel;
    PureTextButton button ("II");
    button.setLookAndFeel (&lookAndFeel);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setBounds (0, 0, 200, 80);

    struct Case { bool on, highlighted, down; float alpha; };
    for (const auto& c : { Case { true, false, false, 0.6f }, Case { true, true, true, 0.6f },
                           Case { false, false, false, 0.3f }, Case { false, true, false, 0.5f },
                           Case { false, false, true, 0.3f }, Case { false, true, true, 0.5f } })
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = widgets::paintOnly (button, [&] (juce::Graphics& g) { button.paintButton (g, c.highlighted, c.down); });
        EXPECT_NEAR (widgets::maxAlpha (image), c.alpha * 255.0f, 2.0f) << c.on << c.highlighted << c.down;
    }

    // The component does not own its look and feel, so the reference is dropped before the two
    // local objects go out of scope.
    button.setLookAndFeel (nullptr);
}

TEST (TextToggleButton, ShowsItsTextInUpperCaseWithTheAccentDotLeftOfIt)
{
    BigTextLookAndFeel lookAndFeel;
    const juce::Colour accent { 0xFFEC6A58 };

    // Builds a new button for each image, so two images can differ only through the text and the
    // toggle state passed in.
    const auto render = [&] (const juce::String& text, bool on)
    {
        TextToggleButton button (text);
        button.setLookAndFeel (&lookAndFeel);
        button.setColour (juce::ToggleButton::tickColourId, accent);
        button.setBounds (0, 0, 400, 80);
        button.setToggleState (on, juce::dontSendNotification);
        auto image = snapshots::render (button);
        button.setLookAndFeel (nullptr);
        return image;
    };

    EXPECT_TRUE (widgets::sameImages (render ("Ring Mod", true), render ("RING MOD", true)));

    // The dot's centre lies 6 pixels left of the centred text.
    const juce::Font font (60.0f);
    // The text is centred in 400 pixels, so its left edge is 200 less half its width. A text 240
    // pixels wide would put the dot at 200 - 120 - 6 = 74. The text measured is already in upper
    // case, as drawn, and y = 40 is the middle of the button's height.
    const auto dotX = juce::roundToInt (200.0f - font.getStringWidthFloat ("RINGMOD") / 2.0f - 6.0f);
    EXPECT_TRUE (widgets::near (render ("RINGMOD", true).getPixelAt (dotX, 40), accent));
    EXPECT_FALSE (widgets::near (render ("RINGMOD", false).getPixelAt (dotX, 40), accent, 40));
}

// The first two margins are the horizontal ones, and each margin is multiplied by the scale. At 54
// x 49 with margins of 10 the area is 54 - 20 = 34 by 49 - 20 = 29; at scale 2 the margins become
// 20 and 100 shrinks to 60. Margins of 20 + 20 in a width of 30 give a width of 0, not -10.
TEST (PathButton, IconAreaIsTheBoundsLessTheScaledMargins)
{
    struct Case { int w, h; PathButton::Margins margins; float scale; juce::Rectangle<float> area; };
    const Case cases[] {
        { 54, 49, { 10, 10, 10, 10 }, 1.0f, { 10, 10, 34, 29 } },  // the XY panel's modulation switch
        { 22, 22, { 4, 4, 4, 4 }, 1.0f, { 4, 4, 14, 14 } },        // a preset arrow
        { 100, 100, { 10, 10, 10, 10 }, 2.0f, { 20, 20, 60, 60 } },
        { 30, 30, { 20, 20, 0, 0 }, 1.0f, { 20, 0, 0, 30 } },       // margins larger than the button
    };

    for (const auto& c : cases)
    {
        PathButton button;
        button.margins = c.margins;
        button.scale = c.scale;
        // The bounds come last: margins and scale are plain fields, and the layout that follows
        // the resize has to find them already set.
        button.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (button.iconArea, c.area) << c.w << " x " << c.h << " at " << c.scale;
    }
}

// Colour 0 is for the switched-on state and wins over hover and press, colour 1 is for off at
// rest, and colour 2 is for off while hovered or pressed. A press without hover is enough for
// colour 2, whereas the text button above ignores it.
TEST (PathButton, FillsItsIconInTheColourOfItsState)
{
    PathButton button;
    button.stateColours[0] = juce::Colours::red;
    button.stateColours[1] = juce::Colours::green;
    button.stateColours[2] = juce::Colours::blue;
    button.setPath (square());
    button.setBounds (0, 0, 20, 20);

    struct Case { bool on, highlighted, down; juce::Colour colour; };
    for (const auto& c : { Case { true, false, false, juce::Colours::red }, Case { true, true, true, juce::Colours::red },
                           Case { false, false, false, juce::Colours::green }, Case { false, true, false, juce::Colours::blue },
                           Case { false, false, true, juce::Colours::blue } })
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = widgets::paintOnly (button, [&] (juce::Graphics& g) { button.paintButton (g, c.highlighted, c.down); });
        EXPECT_EQ (image.getPixelAt (10, 10), c.colour) << c.on << c.highlighted << c.down;
    }

    // Without room for the icon nothing is drawn.
    button.margins = { 10, 10, 0, 0 };
    // The height has to differ from the earlier 20, since JUCE calls resized() only when the size
    // really changes. With the same bounds the new margins would not reach iconArea.
    button.setBounds (0, 0, 20, 21);
    // Stops the test here if the area is not empty, as the blank image below would then be the
    // wrong thing to expect.
    ASSERT_EQ (button.iconArea.getWidth(), 0.0f);
    const auto image = widgets::paintOnly (button, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    EXPECT_TRUE (snapshots::isBlank (image));
}

// The first setPath fills both the normal and the pressed icon; later calls replace the normal one
// and leave the pressed one alone.
TEST (PathButton, PressedIconFollowsOnlyTheFirstPath)
{
    PathButton button;
    button.setPath (square());
    EXPECT_EQ (button.pressedPath.getBounds(), square().getBounds());

    button.setPath (topLeftTriangle().createPathWithRoundedCorners (0.0f));
    // The moved square keeps its size but has its origin at (5, 5), so comparing bounds tells it
    // from the first square at (0, 0).
    juce::Path moved = square();
    moved.applyTransform (juce::AffineTransform::translation (5.0f, 5.0f));
    button.setPath (moved);
    EXPECT_EQ (button.normalPath.getBounds(), moved.getBounds());
    EXPECT_EQ (button.pressedPath.getBounds(), square().getBounds());
}

// The text sits at the bottom, one font height tall: 62 - 15 = 47, and 124 - 30 = 94 at double
// scale. The arrow grows with the scale from 8 x 6 to 16 x 12, but its right edge stays 4 pixels
// from the box's: 42 + 8 = 50 of 54, and 88 + 16 = 104 of 108. Changed margins affect the icon
// area alone.
TEST (PathComboBox, AreasFollowSizeScaleAndMargins)
{
    struct Case { int w, h; float scale; PathComboBox::Margins margins; juce::Rectangle<float> icon, text, arrow; };
    const Case cases[] {
        { 54, 62, 1.0f, {}, { 11, 6, 32, 32 }, { 3, 47, 38, 15 }, { 42, 52.5f, 8, 6 } },
        { 54, 62, 1.0f, { 4, 4, 2, 2 }, { 11, 4, 32, 36 }, { 3, 47, 38, 15 }, { 42, 52.5f, 8, 6 } },
        { 108, 124, 2.0f, {}, { 18, 6, 72, 72 }, { 3, 94, 84, 30 }, { 88, 105, 16, 12 } },
    };

    for (const auto& c : cases)
    {
        PathComboBox box;
        box.scale = c.scale;
        // The font height does not follow from the scale by itself, so the test scales it too,
        // before the bounds trigger the layout.
        box.fontHeight = 15.0f * c.scale;
        box.margins = c.margins;
        box.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (box.iconArea, c.icon) << c.w << " x " << c.h;
        EXPECT_EQ (box.textArea, c.text) << c.w << " x " << c.h;
        EXPECT_EQ (box.arrowArea, c.arrow) << c.w << " x " << c.h;
    }
}

TEST (PathComboBox, DrawsTheSelectedItemsIconAndTheFirstWithoutSelection)
{
    PathComboBox box;
    box.addItemList ({ "fwd", "back" }, 1);
    box.icons = { square(), topLeftTriangle() };
    // The number of icons in use is kept apart from the length of the icon list, which is what
    // lets the last step below shrink it without touching the icons.
    box.numIcons = 2;
    box.iconColours[0] = juce::Colours::white;
    box.setBounds (0, 0, 54, 62);

    // Bottom-right corner of the icon area: covered by the square, empty beside the triangle.
    const auto corner = box.iconArea.getBottomRight().toInt() - juce::Point<int> (3, 3);
    // Renders afresh on each call, so it sees the current selection. Testing for alpha above 0
    // works only while the box paints no background behind its icon.
    const auto iconShown = [&] { return snapshots::render (box).getPixelAt (corner.x, corner.y).getAlpha() > 0; };

    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_TRUE (iconShown());
    box.setSelectedItemIndex (1, juce::dontSendNotification);
    EXPECT_FALSE (iconShown());

    // An index beyond the icons in use falls back to the first.
    box.numIcons = 1;
    EXPECT_TRUE (iconShown());
}

TEST (PathComboBox, ShowsItsTextInLowerCase)
{
    const auto render = [] (const juce::String& item)
    {
        PathComboBox box;
        box.icons = { square() };
        box.addItem (item, 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setBounds (0, 0, 54, 62);
        return snapshots::render (box);
    };

    EXPECT_TRUE (widgets::sameImages (render ("Path"), render ("path")));
    // The counterpart to the check above: a different word must change the image, otherwise two
    // equal images could simply mean that no text was drawn.
    EXPECT_FALSE (widgets::sameImages (render ("Path"), render ("link")));
}

namespace
{
    // A range of 0 to 100 makes one percent of the travel one unit of value. The start at y = 2000
    // leaves room for the full 2000-pixel fine drag upwards without a negative position.
    struct SliderFixture : testing::Test
    {
        SliderFixture()
        {
            slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            slider.setRange (0.0, 100.0);
            slider.setValue (0.0);
            slider.setBounds (0, 0, 60, 60);
        }

        void press (float y, int modifiers = 0) { slider.mouseDown (mouseEvent (slider, { 30.0f, y }, { 30.0f, y }, buttonAnd (modifiers))); }

        // Takes the absolute mouse position, not a distance, and reports pressY as the point of
        // the press. The gesture is therefore consistent only if press() was called with pressY.
        void drag (float y, int modifiers = 0)
        {
            slider.mouseDrag (mouseEvent (slider, { 30.0f, y }, { 30.0f, pressY }, buttonAnd (modifiers)));
        }

        FineTuneSlider slider;
        float pressY = 2000.0f;
    };
}

TEST_F (SliderFixture, ShiftDragCoversTheRangeInTwoThousandPixels)
{
    press (pressY, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (slider.fineMode);
    drag (pressY - 1000.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (slider.getValue(), 50.0, 1e-9);
    drag (pressY - 2000.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (slider.getValue(), 100.0, 1e-9);
    // Ends the fine gesture before the value is reset, so the next press starts a new drag and
    // chooses its speed again.
    slider.mouseUp (mouseEvent (slider, { 30.0f, 0.0f }, { 30.0f, pressY }));

    // Without shift a quarter of the distance does it.
    slider.setValue (0.0);
    press (pressY);
    EXPECT_FALSE (slider.fineMode);
    // 125 of the 250 pixels for the whole range is half of it, hence 50.
    drag (pressY - 125.0f);
    EXPECT_NEAR (slider.getValue(), 50.0, 1e-9);
    EXPECT_EQ (slider.getMouseDragSensitivity(), 250);
}

TEST_F (SliderFixture, ShiftChangedMidDragContinuesFromTheCurrentValue)
{
    // Pressed without shift: 50 px at 250 px for the range, then shift for 200 px at 2000.
    press (pressY);
    drag (pressY - 50.0f);
    EXPECT_NEAR (slider.getValue(), 20.0, 1e-9);
    // Shift arrives with no movement, so the value must stay at 20. Counting the whole 50 pixels
    // at the fine speed would make it drop to 50 / 2000 * 100 = 2.5. The next 200 pixels then add
    // 10.
    drag (pressY - 50.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (slider.getValue(), 20.0, 1e-9);
    drag (pressY - 250.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (slider.getValue(), 30.0, 1e-9);

    // Released on an event that also moves: that movement already counts at the coarse speed,
    // which continues from there, both ways.
    drag (pressY - 275.0f);
    // 25 pixels further up at 250 for the range add 10 to the 30 reached before; the 75 pixels
    // back down below take off 30.
    EXPECT_NEAR (slider.getValue(), 40.0, 1e-9);
    drag (pressY - 200.0f);
    EXPECT_NEAR (slider.getValue(), 10.0, 1e-9);
}

TEST (FineTuneSlider, GainSliderDoesNotJumpWhenShiftChangesMidDrag)
{
    TysAudioProcessor processor;
    FineTuneSlider slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    // Declared after the processor and the slider, so it is destroyed first, while both objects it
    // is connected to still exist.
    juce::SliderParameterAttachment attachment (*processor.valueTreeState.getParameter ("mainOut"), slider);
    slider.setBounds (0, 0, 107, 15);

    const juce::Point<float> start { 50.0f, 7.0f };
    const auto at = [&] (float x, int modifiers)
    {
        slider.mouseDrag (mouseEvent (slider, { x, 7.0f }, start, buttonAnd (modifiers)));
        return slider.getValue();
    };

    // Runs the drag in both orders, coarse then fine and fine then coarse. The first step both
    // moves a pixel and changes shift, so a jump would show there: 40 pixels are 0.16 of the range
    // at 250 but 0.02 at 2000, a difference far above the limit. Steps are compared as proportions
    // because equal drags need not be equal in decibels.
    for (const auto firstShift : { 0, (int) juce::ModifierKeys::shiftModifier })
    {
        slider.setValue (0.0);
        slider.mouseDown (mouseEvent (slider, start, start, buttonAnd (firstShift)));
        const auto secondShift = firstShift == 0 ? (int) juce::ModifierKeys::shiftModifier : 0;

        auto previous = at (start.x - 40.0f, firstShift);
        for (int step = 1; step <= 40; ++step)
        {
            // Each pixel moves the value by at most 1/250 of the range's proportion.
            const auto value = at (start.x - 40.0f - (float) step, secondShift);
            const auto moved = std::abs (slider.valueToProportionOfLength (value) - slider.valueToProportionOfLength (previous));
            EXPECT_LE (moved, 1.0 / 250.0 + 1e-3) << "step " << step << ": " << previous << " dB to " << value << " dB";
            previous = value;
        }
        slider.mouseUp (mouseEvent (slider, start, start));
    }
}

// The slider is first moved to 80, away from the default of 50, so that a reset has something to
// change. The result is read from the parameter, not the slider, which also checks that the reset
// passes through the attachment.
TEST (FineTuneSlider, DoubleClickAndAltClickResetToTheParametersDefault)
{
    TysAudioProcessor processor;
    FineTuneSlider slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    juce::SliderParameterAttachment attachment (*processor.valueTreeState.getParameter ("tone"), slider);
    slider.setBounds (0, 0, 60, 60);
    const juce::Point<float> centre { 30.0f, 30.0f };

    slider.setValue (80.0);
    slider.mouseDoubleClick (mouseEvent (slider, centre, centre, buttonAnd (0), 2));
    EXPECT_FLOAT_EQ (widgets::plainValue (processor.valueTreeState, "tone"), 50.0f);

    slider.setValue (80.0);
    slider.mouseDown (mouseEvent (slider, centre, centre, buttonAnd (juce::ModifierKeys::altModifier)));
    slider.mouseUp (mouseEvent (slider, centre, centre, juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (widgets::plainValue (processor.valueTreeState, "tone"), 50.0f);
}

// Attaching a component stores its current text as the resting text. Updating then formats the
// value with one decimal, -3.54 to "-3.5dB", but leaves the caption alone because the mouse is not
// over the slider.
TEST (FineTuneSlider, CaptionKeepsItsRestingTextWhileNotHovered)
{
    FineTuneSlider slider;
    slider.setRange (-96.0, 12.0, 0.01);
    slider.setTextValueSuffix ("dB");
    slider.setValue (-3.54);

    juce::Label label ({}, "INPUT");
    slider.attachLabel (&label);
    EXPECT_EQ (slider.labelText, "INPUT");
    slider.updateValueLabel();
    EXPECT_EQ (slider.valueText, "-3.5dB");
    EXPECT_EQ (label.getText(), "INPUT");

    juce::TextButton button ("OUTPUT");
    slider.attachLabel (&button);
    // Only one kind of caption is held at a time: attaching the button releases the label and
    // takes over the button's text.
    EXPECT_EQ (slider.attachedLabel, nullptr);
    EXPECT_EQ (slider.labelText, "OUTPUT");

    // Neither a label nor a button: nothing is attached and the resting text stays.
    juce::Component other;
    slider.attachLabel (&other);
    EXPECT_EQ (slider.attachedLabel, nullptr);
    EXPECT_EQ (slider.attachedButton, nullptr);
    EXPECT_EQ (slider.labelText, "OUTPUT");
    // With neither pointer set, the update must still run without touching a caption.
    slider.updateValueLabel();

    slider.attachLabel (nullptr);
    EXPECT_EQ (slider.attachedButton, nullptr);
}
