/*
 * Checks the two looks of the plugin, TessaLookAndFeel and CommonControlLookAndFeel, by asking
 * them for fonts, colours and bounds and by drawing widgets into images whose pixels are then
 * counted. LnFHelper holds the main look for all its owners and makes it JUCE's default while one
 * of them lives. Sizes depend on a scale that is found through a component's parents, or else is
 * the one last written into the look. The last test draws the widgets on one sheet and compares it
 * with a stored reference.
 */
#include "editor/CommonControlLookAndFeel.h"
#include "editor/TessaLookAndFeel.h"
#include "support/RealWindow.h"
#include "support/SnapshotReference.h"
#include "support/WidgetTesting.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour accent { 0xFFEC6A58 };

    using widgets::countPixels;
    using widgets::drawInto;
    using widgets::maxAlpha;

    // The accent itself, with red 236, green 106 and blue 88, lies well inside these limits, while
    // white fails on green and blue. The alpha limit drops the faint pixels at smoothed edges.
    bool isAccent (juce::Colour c)
    {
        return c.getAlpha() > 128 && c.getRed() > 180 && c.getGreen() < 140 && c.getBlue() < 120;
    }

    // A component standing in for an editor that publishes its scale.
    struct ScaledHolder : public juce::Component
    {
        // The scale travels as a component property, so the look can find it from a child without
        // knowing the class of the editor.
        explicit ScaledHolder (float s) { getProperties().set (TessaLookAndFeel::scaleProperty, s); }
    };
}

TEST (LookAndFeel, EveryFontRequestGetsTheEmbeddedTypefaceObject)
{
    // JUCE asks the default look for the typeface of a font, so the helper has to be alive while
    // the fonts below are resolved.
    const juce::SharedResourcePointer<LnFHelper> helper;
    const auto* embedded = helper->lookAndFeel.typeface.get();
    ASSERT_NE (embedded, nullptr);
    EXPECT_TRUE (embedded->getName().containsIgnoreCase ("Roboto"));

    // Roboto is also installed system-wide: only the object tells the embedded face apart.
    const juce::Font requests[] { juce::Font (13.0f), juce::Font (13.0f, juce::Font::bold), juce::Font (13.0f, juce::Font::italic),
                                  juce::Font (13.0f, juce::Font::bold | juce::Font::italic),
                                  juce::Font ("Roboto Condensed", 20.0f, juce::Font::plain),
                                  juce::Font ("DejaVu Serif", 20.0f, juce::Font::bold),
                                  juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain) };

    // Compares the address of the object, for other styles and other families too, so a face of
    // the same name from the system would fail.
    for (const auto& font : requests)
        EXPECT_EQ (font.getTypefacePtr().get(), embedded) << font.toString();
}

TEST (LookAndFeel, SharedHelperIsTheDefaultWhileAnyOwnerLives)
{
    {
        juce::SharedResourcePointer<LnFHelper> first;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->lookAndFeel);
        {
            // A second owner gets the same object, and its end must not take the default away
            // while the first one still lives.
            juce::SharedResourcePointer<LnFHelper> second;
            EXPECT_EQ (&second->lookAndFeel, &first->lookAndFeel);
        }
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->lookAndFeel);
    }
    // The shared look has been destroyed here, so the default is tested by its type and not by its
    // address.
    EXPECT_EQ (dynamic_cast<TessaLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (LookAndFeel, ColourTablesOfBothLooks)
{
    // Colours are written as alpha, red, green, blue. An alpha of 0x1A is 26 of 255, about a
    // tenth, and 0x26 is 38, about 15 percent.
    const TessaLookAndFeel main;
    EXPECT_EQ (main.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xFF0F1013u);
    EXPECT_EQ (main.findColour (juce::ToggleButton::tickColourId).getARGB(), 0xFFEC6A58u);
    EXPECT_EQ (main.findColour (juce::Slider::rotarySliderOutlineColourId).getARGB(), 0x1AFFFFFFu);
    EXPECT_EQ (main.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xFF2B1F20u);
    EXPECT_EQ (main.findColour (juce::ComboBox::focusedOutlineColourId).getARGB(), 0x26FFFFFFu);
    EXPECT_EQ (main.findColour (juce::TextEditor::highlightedTextColourId).getARGB(), 0xFF000000u);
    EXPECT_EQ (main.findColour (juce::TooltipWindow::textColourId).getARGB(), 0xFF94A1ADu);

    const CommonControlLookAndFeel strip;
    EXPECT_EQ (strip.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xFF404040u);
    EXPECT_EQ (strip.findColour (juce::Slider::thumbColourId).getARGB(), 0xFFF97B53u);
    EXPECT_EQ (strip.findColour (juce::TextButton::textColourOnId).getARGB(), 0xFF3C404Cu);
}

TEST (LookAndFeel, FontSizesFollowTheHeightAndTheScaleOfTheHoldingEditor)
{
    TessaLookAndFeel lookAndFeel;
    CommonControlLookAndFeel strip;

    struct Case
    {
        float scale;
        int height;
        float font;
    };

    // The expected font is nine tenths of the height, limited to 17 times the scale. A height of
    // 10 gives 9; a height of 40 would give 36 and is cut to 17, to 34 at double scale and to 8.5
    // at half scale.
    for (const auto& c : { Case { 1.0f, 10, 9.0f }, Case { 1.0f, 40, 17.0f }, Case { 2.0f, 40, 34.0f }, Case { 0.5f, 40, 8.5f } })
    {
        SCOPED_TRACE (juce::String (c.scale) + " / " + juce::String (c.height));
        // The look still holds the scale of the previous pass here. In the third case that is 1
        // while the holder says 2, so the result of 34 shows that the holder wins.
        ScaledHolder holder (c.scale);
        juce::TextButton button ("SAVE");
        juce::ComboBox box;
        holder.addChildComponent (button);
        holder.addChildComponent (box);
        box.setSize (100, c.height);

        EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, c.height).getHeight(), c.font);
        // The combo box uses its full height without the factor of nine tenths, but has the same
        // upper limit.
        EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), juce::jmin ((float) c.height, 17.0f * c.scale));

        // Outside any editor the scale last written is used.
        juce::TextButton loose ("SAVE");
        lookAndFeel.scale = c.scale;
        EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (loose, c.height).getHeight(), c.font);

        strip.scale = c.scale;
        // The strip's font ignores the height: even a button 10 high gets 14 at scale 1.
        EXPECT_FLOAT_EQ (strip.getTextButtonFont (loose, c.height).getHeight(), 14.0f * c.scale);
    }
}

TEST (LookAndFeel, PopupMenusTickWithADotAndHaveNoBorder)
{
    TessaLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getPopupMenuBorderSize(), 0);
    // The dot is half as wide as the requested size and centred in it: for 8 it is 4 wide and
    // starts at 2.
    EXPECT_EQ (lookAndFeel.getTickShape (8.0f).getBounds(), juce::Rectangle<float> (2.0f, 2.0f, 4.0f, 4.0f));

    // Draws one active item without a submenu on an empty image, so what shows up in the tick area
    // can only come from the item.
    const auto item = [&lookAndFeel] (bool ticked, bool highlighted)
    {
        return drawInto (200, 24, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, highlighted, ticked, false, "x", {}, nullptr, nullptr);
        });
    };

    // The tick area is the item's left square (height / 1.3 wide); the dot is a third of it.
    const juce::Rectangle<int> tickArea (6, 0, 17, 24);
    // Without a tick nothing at all may be drawn here, which also shows that the text starts
    // further right.
    EXPECT_EQ (maxAlpha (item (false, false), tickArea), 0);
    const auto ticked = item (true, false);
    // 24 / 1.3 is about 18.5, a third of that about 6, and a disc of that width covers about 30
    // pixels. The limits of 10 and 60 leave room for smoothed edges.
    const auto dotPixels = countPixels (ticked, [] (juce::Colour c) { return c.getAlpha() > 0; }, tickArea);
    EXPECT_GT (dotPixels, 10);
    EXPECT_LT (dotPixels, 60) << "a dot, not a tick mark";

    const auto highlighted = item (true, true);
    const juce::Image::BitmapData pixels (highlighted, juce::Image::BitmapData::readOnly);
    // This point lies near the upper edge and away from the short text, so it shows the pure
    // highlight colour.
    EXPECT_EQ (pixels.getPixelColour (100, 2).getARGB(), 0xFF2B1F20u);
}

TEST (LookAndFeel, TextButtonBackgroundIgnoresStatesAndTheTextAlphaFollowsThem)
{
    TessaLookAndFeel lookAndFeel;
    juce::TextButton button ("SAVE");
    button.setSize (100, 40);
    // Opaque white text, so the strongest alpha in the picture is the one the look applied.
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    // The toggle state is read from the button, while hover and press are arguments, so all three
    // are set here for each picture.
    const auto background = [&] (bool highlighted, bool down, bool on)
    {
        button.setToggleState (on, juce::dontSendNotification);
        return drawInto (100, 40, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        });
    };

    const auto plain = background (false, false, false);
    EXPECT_GT (maxAlpha (plain), 0);
    for (const auto& other : { background (true, false, false), background (false, true, false), background (true, true, true) })
    {
        const juce::Image::BitmapData a (plain, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (other, juce::Image::BitmapData::readOnly);
        auto differing = 0;
        // Compares every pixel of the 100 x 40 image, since even a slight change of shade would
        // count as a reaction to the state.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x)
                differing += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }

    struct Case
    {
        bool highlighted, down, on;
        float alpha;
    };

    // Hover and press each add 0.2 to the basic 0.6, so both together reach 1.0. The toggle state
    // adds nothing.
    for (const auto& c : { Case { false, false, false, 0.6f }, Case { true, false, false, 0.8f }, Case { false, true, false, 0.8f },
                           Case { true, true, false, 1.0f }, Case { false, false, true, 0.6f } })
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto text = drawInto (100, 40, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, c.highlighted, c.down); });
        // Takes the strongest pixel, as the edges of letters are fainter: 0.6 means 153 of 255,
        // give or take 2.
        EXPECT_NEAR (maxAlpha (text), 255.0f * c.alpha, 2.0f) << c.highlighted << c.down << c.on;
    }
}

TEST (LookAndFeel, KnobValueArcsRunFromTheirOriginAndVanishWhenDisabled)
{
    TessaLookAndFeel lookAndFeel;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setSize (132, 67);
    knob.setLookAndFeel (&lookAndFeel);

    // The range has to be set before the value, because a slider limits its value to the range:
    // -50 in a range from 0 to 100 would become 0.
    const auto render = [&knob] (double minimum, double maximum, double value)
    {
        knob.setRange (minimum, maximum);
        knob.setValue (value, juce::dontSendNotification);
        return drawInto (132, 67, [&] (juce::Graphics& g) { knob.paintEntireComponent (g, false); });
    };

    // Twelve o'clock lies at x = 66, half of the width of 132, so each half shows one direction of
    // the arc.
    const juce::Rectangle<int> leftHalf (0, 0, 66, 67), rightHalf (66, 0, 66, 67);

    // Bipolar (feedback, -100 to 100): nothing at 0; at -50 from the pointer up to 12 o'clock.
    EXPECT_EQ (countPixels (render (-100.0, 100.0, 0.0), isAccent), 0);
    const auto half = render (-100.0, 100.0, -50.0);
    EXPECT_GT (countPixels (half, isAccent, leftHalf), 20);
    // The arc must stop at the top and not spill over to the other side.
    EXPECT_EQ (countPixels (half, isAccent, rightHalf), 0);
    EXPECT_GT (countPixels (render (-100.0, 100.0, 50.0), isAccent, rightHalf), 20);

    // Unipolar: from the start angle.
    EXPECT_EQ (countPixels (render (0.0, 100.0, 0.0), isAccent), 0);
    // At full value the arc has to pass the top and continue into the right half.
    EXPECT_GT (countPixels (render (0.0, 100.0, 100.0), isAccent, rightHalf), 20);

    knob.setEnabled (false);
    // The same value drew an arc while the knob was enabled, so the missing pixels come from the
    // disabled state alone.
    EXPECT_EQ (countPixels (render (-100.0, 100.0, -50.0), isAccent), 0);
    knob.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, ComboArrowFadesWhenTheBoxOrAParentIsDisabled)
{
    TessaLookAndFeel lookAndFeel;
    juce::Component parent;
    juce::ComboBox box;
    parent.addAndMakeVisible (box);
    box.setSize (120, 30);
    box.setLookAndFeel (&lookAndFeel);

    const auto arrowAlpha = [&]
    {
        const auto image = drawInto (120, 30, [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 120, 30, false, 0, 0, 0, 0, box); });
        // Looks only at the area around the arrow, so that outline and background do not count.
        return maxAlpha (image, { 92, 8, 16, 14 });
    };

    // 0xE6 is 230 of 255, about 90 percent, and 0x33 below is 51, or 20 percent.
    EXPECT_NEAR (arrowAlpha(), 0xE6, 3);
    // Only the parent is disabled. JUCE's isEnabled takes the parents into account, so the box
    // counts as disabled too.
    parent.setEnabled (false);
    EXPECT_NEAR (arrowAlpha(), 0x33, 3);
    box.setLookAndFeel (nullptr);
}

// An alert window goes on the desktop as it is made, so this needs a display.
using LookAndFeelOnTheDesktop = realwindow::RealWindowTest;

// The same text editor is drawn twice, first on its own and then as a child of an alert window;
// the parent alone decides between the rounded and the flat style.
TEST_F (LookAndFeelOnTheDesktop, TextEditorInAnAlertWindowIsFlatWithABottomLine)
{
    TessaLookAndFeel lookAndFeel;
    juce::TextEditor editor;
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::red);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::blue);

    // Background first and outline second, as the fill would otherwise cover the line.
    const auto draw = [&]
    {
        return drawInto (100, 30, [&] (juce::Graphics& g)
        {
            lookAndFeel.fillTextEditorBackground (g, 100, 30, editor);
            lookAndFeel.drawTextEditorOutline (g, 100, 30, editor);
        });
    };

    {
        const auto rounded = draw();
        const juce::Image::BitmapData pixels (rounded, juce::Image::BitmapData::readOnly);
        EXPECT_LT (pixels.getPixelColour (0, 0).getAlpha(), 128) << "rounded corner";
        EXPECT_EQ (pixels.getPixelColour (50, 15), juce::Colours::red);
    }

    // Xvfb without a window manager raises harmless X errors for it.
    realwindow::installQuietXErrorHandler();
    juce::AlertWindow alert ("title", "message", juce::MessageBoxIconType::NoIcon);
    alert.addAndMakeVisible (editor);
    const auto flat = draw();
    const juce::Image::BitmapData pixels (flat, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (pixels.getPixelColour (0, 0), juce::Colours::red);
    // Row 29 is the last of 30, where the flat style draws its line.
    EXPECT_EQ (pixels.getPixelColour (50, 29), juce::Colours::blue);
    EXPECT_EQ (pixels.getPixelColour (50, 15), juce::Colours::red);
    // The alert does not own the editor, which was declared earlier and outlives it, so the editor
    // is taken out first.
    alert.removeChildComponent (&editor);
}

TEST (LookAndFeel, TooltipsOpenAwayFromTheNearestCornerAndStayInsideTheArea)
{
    TessaLookAndFeel lookAndFeel;
    const juce::Rectangle<int> area (0, 0, 1000, 800);
    const juce::String tip ("TONE :  Controls the overall brightness of the effect output.");

    const auto upperLeft = lookAndFeel.getTooltipBounds (tip, { 100, 100 }, area);
    // From a pointer in the upper left part the tip opens 24 to the right and 6 below: 100 + 24
    // and 100 + 6.
    EXPECT_EQ (upperLeft.getPosition(), juce::Point<int> (124, 106));

    const auto lowerRight = lookAndFeel.getTooltipBounds (tip, { 700, 600 }, area);
    // In the lower right part it opens the other way and ends 12 to the left of the pointer and 6
    // above it.
    EXPECT_EQ (lowerRight.getRight(), 700 - 12);
    EXPECT_EQ (lowerRight.getBottom(), 600 - 6);
    EXPECT_EQ (lowerRight.getWidth(), upperLeft.getWidth());

    const auto nearTheEdge = lookAndFeel.getTooltipBounds (tip, { 450, 795 }, area);
    EXPECT_TRUE (area.contains (nearTheEdge));
    // The pointer at 190 is just left of the middle at 200, so the tip opens to the right, finds
    // too little room and is pushed back until it ends at 400. Its height is unaffected: 10 + 6 =
    // 16.
    const auto pushedBack = lookAndFeel.getTooltipBounds (tip, { 190, 10 }, { 0, 0, 400, 300 });
    EXPECT_GT (190 + 24 + pushedBack.getWidth(), 400) << "the tip would stick out on the right";
    EXPECT_EQ (pushedBack.getRight(), 400);
    EXPECT_EQ (pushedBack.getY(), 16);

    // Long tips wrap into balanced lines of at most 400 pixels.
    const auto longTip = lookAndFeel.getTooltipBounds (tip + " " + tip + " " + tip, { 10, 10 }, area);
    // The text may take 400, and the bounds may be 24 wider than the text.
    EXPECT_LE (longTip.getWidth(), 424);
    EXPECT_GT (longTip.getHeight(), upperLeft.getHeight() * 2);
}

// Every drawing of both looks at scale 1, drawn at twice the size so that sub-pixel geometry shows.
TEST (LookAndFeel, ReferenceSheetOfEveryDrawing)
{
    const juce::SharedResourcePointer<LnFHelper> helper;
    auto& lookAndFeel = helper->lookAndFeel;
    // Components without a scaled parent use the scale last written, so it is set here for the
    // whole sheet.
    lookAndFeel.scale = 1.0f;
    CommonControlLookAndFeel strip;

    // The image of 1000 x 560 is drawn at factor 2, so the positions below lie in an area of 500 x
    // 280.
    const auto sheet = drawInto (1000, 560, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xFF0F1013));
        g.addTransform (juce::AffineTransform::scale (2.0f));

        // Moves the origin to the wanted place and restores it afterwards, so each position counts
        // from the corner of the sheet.
        const auto at = [&g] (int x, int y, juce::Component& c)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (x, y);
            c.paintEntireComponent (g, true);
        };

        juce::ToggleButton toggle;
        toggle.setSize (22, 22);
        toggle.setLookAndFeel (&lookAndFeel);
        at (10, 10, toggle);
        toggle.setToggleState (true, juce::dontSendNotification);
        at (40, 10, toggle);
        {
            // No mouse is involved here, so the hover state is passed straight to the drawing
            // method.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (70, 10);
            lookAndFeel.drawToggleButton (g, toggle, true, false);
        }

        juce::TextButton save ("SAVE");
        save.setSize (80, 30);
        save.setLookAndFeel (&lookAndFeel);
        at (100, 6, save);

        juce::ComboBox box;
        box.addItem ("Crusher", 1);
        box.setSelectedId (1);
        box.setSize (120, 30);
        box.setLookAndFeel (&lookAndFeel);
        at (190, 6, box);

        juce::TextEditor name;
        name.setText ("My preset");
        name.setSize (150, 30);
        name.setLookAndFeel (&lookAndFeel);
        at (320, 6, name);

        juce::Slider movement (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        movement.setLookAndFeel (&lookAndFeel);
        movement.setRange (0.0, 100.0);
        movement.setValue (35.0);
        movement.setSize (132, 67);
        at (10, 50, movement);

        juce::Slider feedback (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        feedback.setLookAndFeel (&lookAndFeel);
        feedback.setRange (-100.0, 100.0);
        feedback.setValue (-50.0);
        feedback.setSize (132, 67);
        at (150, 50, feedback);

        // To JUCE this is a rotary slider as well, so it reaches the look through the same drawing
        // call as the knobs.
        juce::Slider bar (juce::Slider::RotaryHorizontalDrag, juce::Slider::NoTextBox);
        bar.setLookAndFeel (&lookAndFeel);
        bar.setRange (-100.0, 100.0);
        bar.setValue (40.0);
        bar.setSize (150, 40);
        at (290, 62, bar);

        juce::Slider mix (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        mix.setLookAndFeel (&strip);
        mix.setRange (0.0, 100.0);
        mix.setValue (70.0);
        mix.setSize (32, 32);
        at (10, 130, mix);

        juce::Slider gain (juce::Slider::RotaryHorizontalDrag, juce::Slider::NoTextBox);
        gain.setLookAndFeel (&strip);
        gain.setRange (-96.0, 12.0);
        gain.setValue (-20.0);
        gain.setSize (107, 15);
        at (60, 138, gain);

        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (190, 120);
            // An item that is not highlighted leaves its background transparent, so the menu
            // colour is laid under the three rows of 22 first.
            g.setColour (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId));
            g.fillRect (0, 0, 150, 66);
            // The three rows cover a ticked item, a highlighted one with a submenu, and a disabled
            // one with a shortcut.
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 150, 22 }, false, true, false, true, false, "Blaster", {}, nullptr, nullptr);
            lookAndFeel.drawPopupMenuItem (g, { 0, 22, 150, 22 }, false, true, true, false, true, "Crusher", {}, nullptr, nullptr);
            lookAndFeel.drawPopupMenuItem (g, { 0, 44, 150, 22 }, false, false, false, false, false, "Nuke", "Ctrl+N", nullptr, nullptr);
        }

        {
            juce::Graphics::ScopedSaveState state (g);
            const auto tip = juce::String ("TONE :  Controls the overall brightness of the effect output.");
            // Only the size of these bounds is used; the place on the sheet comes from the origin
            // set below.
            const auto bounds = lookAndFeel.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 1000, 1000 });
            g.setOrigin (20, 200);
            lookAndFeel.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        }

        for (auto* c : std::initializer_list<juce::Component*> { &toggle, &save, &box, &name, &movement, &feedback, &bar, &mix, &gain })
            c->setLookAndFeel (nullptr);
    });

    EXPECT_TRUE (snapshots::matchesReference (sheet, "lnf-sheet"));
}
