/*
 * Draws the plug-in's controls, popup menus and tooltips in one dark style with an embedded
 * typeface. The constructor fills JUCE's colour table, and the drawing methods look most of their
 * colours up there, so a component can still override them. Sizes follow a scale that scaleFor
 * finds by walking up from the component being drawn to the nearest one that publishes it as a
 * property. Tooltips are measured and painted through one shared layout function. LnFHelper
 * installs the whole as JUCE's default look-and-feel for as long as it lives.
 */
#include "TessaLookAndFeel.h"

#include "processor/ApproximateEquality.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
    juce::Colour whiteAt (juce::uint8 alpha)
    {
        return juce::Colours::white.withAlpha (alpha);
    }

    // Insetting by half the line width keeps a stroke inside its area. Sizes stop at zero, so a
    // box 1 wide reduced by 1 gets width 0 and not -1.
    juce::Rectangle<float> reducedBy (juce::Rectangle<float> area, float r)
    {
        return { area.getX() + r, area.getY() + r, juce::jmax (0.0f, area.getWidth() - 2.0f * r),
                 juce::jmax (0.0f, area.getHeight() - 2.0f * r) };
    }

    // A control inside a disabled panel counts as disabled too, even if its own flag is on.
    bool isShowingEnabled (const juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (! c->isEnabled())
                return false;

        return true;
    }

    juce::Typeface::Ptr createEmbeddedTypeface()
    {
        return juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoCondensedMedium_ttf,
                                                        (size_t) BinaryData::RobotoCondensedMedium_ttfSize);
    }
}

// The key under which a component publishes its interface scale for itself and its children.
const juce::Identifier TessaLookAndFeel::scaleProperty { "interfaceScale" };

TessaLookAndFeel::TessaLookAndFeel() : typeface (createEmbeddedTypeface())
{
    // The leading byte of each colour is its alpha: 0x99 is 153 of 255, or 60 percent. Both
    // colours blended for the highlighted menu row are opaque, so that row stays opaque as well.
    const auto popupBackground = juce::Colour (0xFF16171A);

    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xFF0F1013));
    setColour (juce::Label::textColourId, juce::Colour (0x9994A1AD));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xFFEC6A58));
    setColour (juce::Slider::rotarySliderOutlineColourId, whiteAt (0x1A));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xFF94A1AD));
    setColour (juce::ToggleButton::tickColourId, juce::Colour (0xFFEC6A58));
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentWhite);
    setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentWhite);
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF94A1AD));
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::textColourId, juce::Colour (0xCC94A1AD));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xCC94A1AD));
    setColour (juce::ComboBox::outlineColourId, whiteAt (0x1A));
    setColour (juce::ComboBox::focusedOutlineColourId, whiteAt (0x26));
    setColour (juce::PopupMenu::backgroundColourId, popupBackground);
    setColour (juce::PopupMenu::textColourId, juce::Colour (0x9994A1AD));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xB294A1AD));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, popupBackground.interpolatedWith (juce::Colour (0xFFEC6A58), 0.1f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFFEC6A58));
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, juce::Colour (0xCC94A1AD));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xCC94A1AD));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xCC94A1AD));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    setColour (juce::TextEditor::outlineColourId, whiteAt (0x1A));
    setColour (juce::TextEditor::focusedOutlineColourId, whiteAt (0x26));
    setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xFF94A1AD));
}

TessaLookAndFeel::~TessaLookAndFeel()
{
}

// The nearest published value wins, so editors of different sizes can share one look-and-feel. A
// null component, or a chain without the property, gets the scale member.
float TessaLookAndFeel::scaleFor (const juce::Component* component) const
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (const auto* published = c->getProperties().getVarPointer (scaleProperty))
            return (float) static_cast<double> (*published);

    return scale;
}

// JUCE passes only text and sizes to the tooltip methods, no component, so the scale comes from
// whatever lies under the mouse. With nothing there, scaleFor receives null and falls back.
float TessaLookAndFeel::tooltipScale() const
{
    return scaleFor (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
}

// The requested name and style are ignored, so a bold font gets the same face as a plain one.
juce::Typeface::Ptr TessaLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return typeface;
}

juce::Path TessaLookAndFeel::getTickShape (float height)
{
    juce::Path dot;
    dot.addEllipse (0.25f * height, 0.25f * height, 0.5f * height, 0.5f * height);
    return dot;
}

// The background looks the same in each button state; drawButtonText shows hover and press
// instead. The fill is inset by the outline's width of 1 so that the two translucent layers do not
// overlap along the edges.
void TessaLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();

    g.setColour (whiteAt (0x0D));
    g.drawRoundedRectangle (reducedBy (bounds, 0.5f), 4.0f, 1.0f);

    g.setColour (juce::Colour (0x0D94A1AD));
    g.fillRoundedRectangle (reducedBy (bounds, 1.0f), 4.0f);
}

// The scaled size of 17 is capped at nine tenths of the height: at scale 1 a button 36 high gets
// 17, one 10 high gets 9. PureTextButton uses this font too.
juce::Font TessaLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return juce::Font (juce::jmin (0.9f * (float) buttonHeight, 17.0f * scaleFor (&button)));
}

void TessaLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                                       bool shouldDrawButtonAsDown)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));

    // Gives 0.6 at rest and 0.8 hovered, plus 0.2 while pressed, so the sum stays within the 1.0
    // that withAlpha accepts.
    const auto alpha = (shouldDrawButtonAsHighlighted ? 0.8f : 0.6f) + (shouldDrawButtonAsDown ? 0.2f : 0.0f);
    g.setColour (button.findColour (juce::TextButton::textColourOffId).withAlpha (alpha));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void TessaLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto s = scaleFor (&toggle);
    const auto bounds = toggle.getLocalBounds().toFloat();
    // The shorter side sets the diameter, so the lamp stays round and centred in a toggle of other
    // proportions.
    const auto d = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto lamp = juce::Rectangle<float> (d, d).withCentre (bounds.getCentre());
    const auto brightness = shouldDrawButtonAsHighlighted ? 1.5f : 1.0f;
    const auto on = toggle.getToggleState();

    const auto lampColour = (on ? toggle.findColour (juce::ToggleButton::tickColourId) : juce::Colour (0xFF3C404C))
                                .withMultipliedBrightness (brightness);

    // The cast selects the overload that takes alpha as a byte from 0 to 255; the float one
    // expects 0 to 1.
    g.setColour (on ? lampColour.withAlpha ((juce::uint8) 0x1A) : whiteAt (0x0D));
    g.fillEllipse (lamp);

    // Leaves a faint halo 5 wide at scale 1: a lamp of 22 has a core of 12. The rim below is 3
    // wide and inset by half of that, so it stays within the core.
    const auto inner = reducedBy (lamp, 5.0f * s);
    g.setColour (lampColour);
    g.fillEllipse (inner);

    g.setColour (whiteAt (0x33));
    g.drawEllipse (reducedBy (inner, 1.5f), 3.0f);
}

void TessaLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // An editor placed directly in an AlertWindow gets square corners and a line along its bottom
    // edge instead of a rounded frame. drawTextEditorOutline makes the same test, so the two must
    // agree.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
        g.fillRect (0, 0, width, height);

        if (width > 0)
        {
            g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
            g.fillRect (0, height - 1, width, 1);
        }

        return;
    }

    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);
}

void TessaLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Editors in an AlertWindow already have their line from fillTextEditorBackground, and
    // disabled ones show no frame at all.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr || ! isShowingEnabled (editor))
        return;

    // The frame is inset by half its thickness, 1 for the thicker focused one and 0.5 otherwise,
    // so neither is clipped at the component's edge. A read-only editor keeps the thin frame even
    // with focus.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 5.0f, 2.0f);
    }
    else
    {
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 5.0f, 1.0f);
    }
}

// JUCE's V4 item drawing, with the tick drawn smaller: the tick shape here is a dot.
void TessaLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves a line one pixel high in the middle: in a row of 9, the top 4 pixels are removed
        // and the fifth is filled.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));

        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4C));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // A colour set on the item replaces the default, but not while the item is highlighted; there
    // the highlight colour is used.
    const auto colour = textColour == nullptr ? findColour (juce::PopupMenu::textColourId) : *textColour;
    auto r = area.reduced (1);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The side margin is 5 pixels, or a twentieth of the width for menus narrower than 100.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // Leaves room around the text: an area 28 high is 26 after the inset, so the font is at most
    // 20 high.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // This column is cut off whether or not there is an icon or tick, so that the texts of plain
    // and ticked items line up. An icon takes precedence over the tick and pushes the text further
    // right.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // Reducing both sides by a third leaves the middle third: a column 18 wide holds a dot 6
        // wide. The fit uses the path's own bounds, so the margin inside getTickShape does not
        // shrink it further.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 3.0f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        // Measured from the menu font before any shrinking, so the arrow has the same size in low
        // rows. Its strip is cut off the right before the text is drawn, which keeps the two
        // apart.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        juce::Path arrow;
        arrow.startNewSubPath (x, halfH - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, halfH);
        arrow.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

int TessaLookAndFeel::getPopupMenuBorderSize()
{
    // Without a border the rows reach the edges of the menu.
    return 0;
}

void TessaLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Boxes in a property panel get square corners, others a radius of 5.
    const auto corner = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 5.0f;
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, corner);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (reducedBy (bounds, 0.5f), corner, 1.0f);

    const auto w = (float) width;
    const auto halfH = (float) height / 2.0f;
    juce::Path arrow;
    // The arrow is placed in fixed pixels from the right edge, 14 wide and 5 high, and does not
    // follow the interface scale.
    arrow.startNewSubPath (w - 27.0f, halfH - 2.0f);
    arrow.lineTo (w - 20.0f, halfH + 3.0f);
    arrow.lineTo (w - 13.0f, halfH - 2.0f);

    // Only the arrow shows the disabled state here: alpha 230 of 255 when enabled, 51 when not.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (isShowingEnabled (box) ? 0xE6 : 0x33)));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font TessaLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jmin ((float) box.getHeight(), 17.0f * scaleFor (&box)));
}

// Two designs share this method. Sliders of style RotaryVerticalDrag are drawn as a knob; the
// others that arrive here become a horizontal bar with a thumb, for which the angles are not used.
void TessaLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto s = scaleFor (&slider);
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // A range symmetrical about zero, such as -12 to 12, is filled from the middle instead of from
    // the start.
    const auto bipolar = approximatelyEqual (slider.getMinimum(), -slider.getMaximum());

    if (slider.getSliderStyle() == juce::Slider::RotaryVerticalDrag)
    {
        const auto d = juce::jmin (area.getWidth(), area.getHeight());
        const auto square = juce::Rectangle<float> (d, d).withCentre (area.getCentre());
        const auto centre = square.getCentre();
        const auto lineWidth = 2.0f * s;
        // The stroke straddles its path, so half its width comes off the radius: for a diameter of
        // 60 at scale 1, the arc runs at 29 and its outer edge at 30.
        const auto arcRadius = d / 2.0f - lineWidth / 2.0f;
        const juce::PathStrokeType arcStroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

        juce::Path track;
        track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
        g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
        g.strokePath (track, arcStroke);

        // A disabled knob shows the bare track without a value.
        if (isShowingEnabled (slider))
        {
            // The top is a full turn rather than 0 because the angles run through it. With JUCE's
            // default range of 1.2 pi to 2.8 pi, position 0.25 gives 1.6 pi, and the arc goes from
            // there up to 2 pi. Taking the minimum and maximum keeps it running forwards on both
            // sides. A start angle above 2 pi would break this.
            const auto twelveOClock = juce::MathConstants<float>::twoPi;
            const auto from = bipolar ? juce::jmin (twelveOClock, toAngle) : rotaryStartAngle;
            const auto to = bipolar ? juce::jmax (twelveOClock, toAngle) : toAngle;

            juce::Path value;
            value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, from, to, true);
            g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
            g.strokePath (value, arcStroke);
        }

        const auto innerDiameter = 0.766f * d;
        const auto ring = juce::Rectangle<float> (innerDiameter, innerDiameter).withCentre (centre);
        g.setGradientFill (juce::ColourGradient (whiteAt (0x4F), centre.x, ring.getY(), juce::Colour (0x1A999999), centre.x,
                                                 ring.getY() + innerDiameter, true));
        g.drawEllipse (ring, 1.5f);

        const auto innerRadius = innerDiameter / 2.0f;
        // JUCE measures arc angles clockwise from the top, cosine and sine from the right, hence
        // the quarter turn. At 2 pi, theta is 1.5 pi and the direction is (0, -1), which points up
        // since y grows downwards.
        const auto theta = toAngle - juce::MathConstants<float>::halfPi;
        const auto direction = juce::Point<float> (std::cos (theta), std::sin (theta));
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        // The pointer runs from three quarters to three eighths of the inner radius. It thins at
        // scales below 1 but does not grow beyond 2 pixels.
        g.drawLine ({ centre + direction * (0.75f * innerRadius), centre + direction * (0.375f * innerRadius) },
                    juce::jmin (2.0f * s, 2.0f));
        return;
    }

    g.setColour (whiteAt (0x0D));
    g.drawRoundedRectangle (reducedBy (area, 0.5f), 10.0f, 1.0f);
    const auto filled = reducedBy (area, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    g.fillRoundedRectangle (filled, 10.0f);

    const auto trackArea = juce::Rectangle<float> (114.0f * s, 5.0f * s).withCentre (filled.getCentre());
    g.setColour (whiteAt (0x1A));
    g.fillRoundedRectangle (trackArea, 2.5f);

    // Inset by the thumb's radius, 6 at scale 1, so the thumb stays within the track at both ends:
    // a track of 114 leaves 102 of travel, and proportion 0.5 lands in its middle.
    const auto travel = trackArea.reduced (6.0f * s, 0.0f);
    const auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    const auto thumbCentre = juce::Point<float> (travel.getX() + proportion * travel.getWidth(), trackArea.getCentreY());

    const auto bar = reducedBy (travel, 1.5f * s);
    juce::Rectangle<float> valueBar;

    if (bipolar)
    {
        const auto middle = bar.getCentreX();
        // The smaller of middle and thumb becomes the left edge and the larger the right, so the
        // bar grows from the middle towards the thumb on either side and has no width at zero.
        valueBar = bar.withLeft (juce::jmin (middle, thumbCentre.x)).withRight (juce::jmax (middle, thumbCentre.x));

        // Cut to a whole pixel so that the marks, one pixel wide, are not blurred across two.
        const auto markX = (float) (int) travel.getCentreX();
        g.setColour (juce::Colour (0xFF94A1AD));
        g.fillRect (markX, trackArea.getY() - 6.0f, 1.0f, 3.0f);
        g.fillRect (markX, trackArea.getBottom() + 3.0f, 1.0f, 3.0f);
    }
    else
    {
        // At the minimum the thumb's centre lies 1.5 * s left of the bar; the maximum then leaves
        // an empty bar instead of one that starts outside.
        valueBar = bar.withRight (juce::jmax (bar.getX(), thumbCentre.x));
    }

    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.fillRoundedRectangle (valueBar, 1.5f * s);

    // Drawn last so that the thumb covers the end of the value bar.
    const auto thumbDiameter = 12.0f * s;
    const auto thumb = juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre (thumbCentre);
    g.setColour (juce::Colour (0xFF1A1C20));
    g.fillEllipse (thumb);
    g.setColour (juce::Colour (0x3394A1AD));
    g.drawEllipse (reducedBy (thumb, 0.75f), 1.5f);
}

// Used for measuring and for painting, so that with the same text and scale the lines break alike
// in both. The wrap width of 400 does not scale, so larger text takes more lines.
juce::TextLayout TessaLookAndFeel::layoutTooltip (const juce::String& text, float tipScale) const
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, juce::Font (17.0f * tipScale), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, 400.0f);
    return layout;
}

juce::Rectangle<int> TessaLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText, tooltipScale());
    // Adds 24 pixels to the width and 16 to the height as room around the text.
    const auto w = (int) (layout.getWidth() + 24.0f);
    const auto h = (int) (layout.getHeight() + 16.0f);

    // The tip opens towards the larger side of the area. In one from 0 to 1000, a pointer at 600
    // with a tip 200 wide puts its left edge at 388 and its right edge 12 before the pointer; at
    // 300 it starts at 324. The last step moves it back inside if it still sticks out.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void TessaLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 5.0f);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f), 5.0f, 1.0f);

    // The layout is centred in the full size, so the room added by getTooltipBounds is split
    // evenly between opposite sides.
    layoutTooltip (text, tooltipScale()).draw (g, { w, h });
}

// The default look-and-feel is global to JUCE, which keeps only a pointer to it, so this object
// has to outlive the components that rely on the default.
LnFHelper::LnFHelper()
{
    lookAndFeel.setDefaultSansSerifTypeface (lookAndFeel.typeface);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

LnFHelper::~LnFHelper()
{
    // Runs before the lookAndFeel member is destroyed, so JUCE returns to its built-in default and
    // is not left pointing at a dead object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
