/*
 * Builds the panel of mode selector, ring-modulator switch and three knobs, and ties the controls
 * to the processor's parameters. The constructor walks two constant tables, and a row's position
 * in its table decides which segment or knob it describes. All geometry comes later, in resized(),
 * which scales a layout 500 units wide to the current width. It also computes the ring around the
 * middle knob and its gradient; paint() just draws what the last layout stored.
 */
#include "ParameterControls.h"

#include "effect/PluginProcessor.h"
#include "processor/SettingCodes.h"

#include <BinaryData.h>

namespace
{
    // One segment per drive mode, in the order of the codes: the segment's index is the code.
    struct ModeItem
    {
        DriveMode::Code mode;
        BentoMenuItem::RoundedCornerFlags corners;
        const char* iconData;
        int iconSize;
        const char* tooltip;
    };

    const ModeItem modeItems[] {
        { DriveMode::blaster, BentoMenuItem::leftCorners, BinaryData::iconModeBlaster_svg, BinaryData::iconModeBlaster_svgSize,
          "BLASTER MODE :  Sets the distortion to a high gain guitar pedal style." },
        { DriveMode::crusher, BentoMenuItem::noCorners, BinaryData::iconModeCrusher_svg, BinaryData::iconModeCrusher_svgSize,
          "CRUSHER MODE :  Sets the distortion to heavy overdrive with bit crushing." },
        { DriveMode::nuke, BentoMenuItem::rightCorners, BinaryData::iconModeNuke_svg, BinaryData::iconModeNuke_svgSize,
          "NUKE MODE :  Sets the distortion to an almost broken fuzz style." },
    };

    struct Knob
    {
        const char* parameterId;
        const char* caption;
        const char* tooltip;
    };

    // A row's index also selects its entry in knobs, knobLabels, knobShadows and knobAttachments.
    // Those arrays hold three entries, so a further row needs them enlarged as well as the layout
    // loop in resized().
    const Knob knobTable[] {
        { "mod", "MOVEMENT", "MOVEMENT :  Sets the blend of the internal phaser effect." },
        { "tone", "TONE", "TONE :  Controls the overall brightness of the effect output." },
        { "fbk", "FEEDBACK", "FEEDBACK :  Sets the feedback level inside the effect." },
    };

    juce::Path iconOutline (const char* data, int size)
    {
        // Data that JUCE cannot parse gives a null drawable, and the segment then gets an empty
        // path.
        const auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
        return drawable != nullptr ? drawable->getOutlineAsPath() : juce::Path();
    }
}

ParameterControls::ParameterControls (TysAudioProcessor& processor)
{
    auto& parameters = processor.valueTreeState;

    // The order of these calls gives the segments their indices, so the table must stay in the
    // order of the codes.
    for (const auto& item : modeItems)
        modeMenu.addItem (item.corners, iconOutline (item.iconData, item.iconSize), item.tooltip);
    // getParameter() returns null for an unknown ID and the result is dereferenced, so "mode" must
    // exist in the tree; the same holds for "RM" and the knob IDs.
    modeAttachment = std::make_unique<BentoMenuAttachment> (*parameters.getParameter ("mode"), modeMenu, nullptr);
    addAndMakeVisible (modeMenu);

    // The attachment sends the toggle state on a click; without this a click would leave that
    // state unchanged.
    ringModButton.setClickingTogglesState (true);
    ringModButton.setButtonText ("RINGMOD");
    ringModButton.setTooltip ("RINGMOD :  Toggles the internal ring modulator on or off.");
    ringModAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameters.getParameter ("RM"), ringModButton);
    addAndMakeVisible (ringModButton);

    const auto shadow = juce::ImageCache::getFromMemory (BinaryData::knobShadow_png, BinaryData::knobShadow_pngSize);
    for (size_t i = 0; i < std::size (knobTable); ++i)
    {
        auto& knob = knobs[i];
        knobAttachments[i] = std::make_unique<juce::SliderParameterAttachment> (*parameters.getParameter (knobTable[i].parameterId), knob);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knobLabels[i].setText (knobTable[i].caption, juce::dontSendNotification);
        knobLabels[i].setJustificationType (juce::Justification::centred);
        knobShadows[i].setImage (shadow);
        knob.attachLabel (&knobLabels[i]);
        knob.setTextValueSuffix ("%");

        // The shadow drops below the knob onto the caption: the caption lies above it, so that it
        // stays evenly bright.
        addAndMakeVisible (knobShadows[i]);
        addAndMakeVisible (knobLabels[i]);
        addAndMakeVisible (knob);
    }

    for (size_t i = 0; i < std::size (knobTable); ++i)
        knobs[i].setTooltip (knobTable[i].tooltip);
}

ParameterControls::~ParameterControls() = default;

void ParameterControls::paint (juce::Graphics& g)
{
    // Before the first layout the ring has no size and its gradient no colours.
    if (toneRing.isEmpty())
        return;

    g.setFillType (juce::FillType (toneRingGradient));
    g.drawEllipse (toneRing, 1.5f);
}

void ParameterControls::resized()
{
    // 1 at the design width of 500 pixels, 2 at 1000. The height does not enter into it.
    const auto s = (float) getWidth() / designWidth;
    const auto scaled = [s] (float k) { return juce::roundToInt (k * s); };

    const juce::Font labelFont (17.0f * s);
    for (auto& label : knobLabels)
        label.setFont (labelFont);
    const auto labelHeight = scaled (17.0f);

    const auto side = scaled (24.0f);
    auto row = juce::Rectangle<int> (side, juce::jmin (getHeight(), scaled (26.0f)),
                                     juce::jmax (0, getWidth() - 2 * side), juce::jmax (0, scaled (102.0f)));
    // At 500 pixels the row is 500 - 2 * 24 = 452 wide and a column 452 / 3 = 150; the two pixels
    // left over stay free at the right.
    const auto columnWidth = row.getWidth() / 3;

    for (int i = 0; i < 3; ++i)
    {
        const auto middle = i == 1;
        auto column = row.removeFromLeft (columnWidth);
        // Shrinks the outer columns on all four sides: 150 x 102 becomes 132 x 84 at design size,
        // so their captions also sit 9 pixels higher than the middle one.
        if (! middle)
            column = column.reduced (scaled (9.0f));

        // Capped at the column's height so that the knob's height cannot go negative in a very
        // small panel.
        const auto lh = juce::jmin (column.getHeight(), labelHeight);
        const auto knobHeight = column.getHeight() - lh;
        knobLabels[i].setBounds (column.getX(), column.getBottom() - lh, column.getWidth(), lh);
        knobs[i].setBounds (column.getX(), column.getY(), column.getWidth(), knobHeight);

        // The middle knob is the larger one: a larger shadow, dropped further.
        const auto k = scaled (middle ? 125.0f : 100.0f);
        const auto drop = scaled (middle ? 27.0f : 21.0f);
        // Centred on the knob, then pushed down by drop. For the middle knob at design size the
        // top is 26 + 27 + (85 - 125) / 2 = 33.
        knobShadows[i].setBounds (column.getX() + (column.getWidth() - k) / 2,
                                  column.getY() + drop + (knobHeight - k) / 2, k, k);

        if (middle)
        {
            const auto centre = juce::Point<float> ((float) column.getX() + (float) column.getWidth() / 2.0f,
                                                    (float) column.getY() + (float) knobHeight / 2.0f);
            // The ring shares the centre of the middle knob's bounds, caption excluded. Its
            // diameter of 150 exceeds the knob's height of 85, so at design size it starts at 68.5
            // - 75 = -6.5, above the panel's top edge.
            toneRing = { centre.x - 75.0f * s, centre.y - 75.0f * s, 150.0f * s, 150.0f * s };

            const juce::Colour edge { 0x0094A1AD };
            // Both ends share one x, so the gradient runs straight down. The edge colour is the
            // middle one at zero alpha: the ring fades out at top and bottom without changing hue
            // and is strongest at half height.
            toneRingGradient = juce::ColourGradient (edge, toneRing.getX(), toneRing.getY(),
                                                     edge, toneRing.getX(), toneRing.getY() + 150.0f * s, false);
            toneRingGradient.addColour (0.5, juce::Colour (0x4094A1AD));
        }
    }

    modeMenu.setBounds (scaled (23.0f), scaled (143.0f), scaled (150.0f), scaled (40.0f));
    ringModButton.setBounds (scaled (23.0f) + scaled (303.0f), scaled (143.0f), scaled (150.0f), scaled (40.0f));
}
