/*
 * Lays out and paints the XY panel and ties its controls to the processor. The modulation switch,
 * the speed and both axes go through parameter attachments. Playback direction and rate mode do
 * not: their combo boxes raise playbackChanged, and resetControls() copies the processor's values
 * back into them. modulationOn mirrors the switch and decides which of the path editor and the XY
 * pad is visible and how strongly the labels are drawn. resized() stores the scale, the columns
 * and the pad square, and paint() draws from these.
 */
#include "MainControls.h"

#include "effect/PluginProcessor.h"
#include "processor/SettingCodes.h"

#include <BinaryData.h>

namespace
{
    // In the order of the codes: item index = code.
    const juce::StringArray directionNames { "fwd", "back", "bounce", "loop" };
    const juce::StringArray rateModeNames { "Path", "Link" };

    // Data that cannot be parsed as an image gives an empty path, so the caller needs no null
    // check.
    juce::Path outlineOf (const void* data, int size)
    {
        if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
            return drawable->getOutlineAsPath();

        return {};
    }

    // A rectangle rounded to whole pixels the way the layout gives it: each of x, y, width and
    // height on its own.
    juce::Rectangle<int> rounded (juce::Rectangle<float> area)
    {
        // The right edge is not rounded itself: x 0.4 with width 10.4 gives 0 and 10, so the right
        // edge is 10, although 10.8 would round to 11.
        return { juce::roundToInt (area.getX()), juce::roundToInt (area.getY()), juce::roundToInt (area.getWidth()),
                 juce::roundToInt (area.getHeight()) };
    }

    juce::Rectangle<int> withoutTop (juce::Rectangle<int> area, int amount)
    {
        // Capping the amount keeps a cell that is too short from yielding a rectangle below its
        // own bottom edge.
        return area.withTrimmedTop (juce::jmin (area.getHeight(), amount));
    }
}

MainControls::MainControls (TysAudioProcessor& processor) : audioProcessor (processor)
{
    // Children added later lie in front, so this order puts the background behind both editors and
    // the value display above them. The two editors start hidden; the switch state read further
    // down shows one of them.
    addAndMakeVisible (padBackground);
    addChildComponent (pathEditor);
    addChildComponent (xyPad);
    addAndMakeVisible (valueDisplay);

    // The maker's logo is drawn over the pad but lets every click through to it.
    int logoSize = 0;
    if (const auto* logoData = BinaryData::getNamedResource ("BR_logo_svg", logoSize))
        makerLogo = juce::Drawable::createFromImageData (logoData, (size_t) logoSize);

    // Stays null when the resource name is unknown or its data cannot be parsed, which is why
    // resized() checks it too.
    if (makerLogo != nullptr)
    {
        makerLogo->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*makerLogo);
    }

    const juce::String leftNames[] { "mod", "playb.", Parameters::xParameterName };
    const juce::String rightNames[] { "speed", "mode", Parameters::yParameterName };

    for (size_t i = 0; i < 3; ++i)
    {
        leftLabels[i].setText (leftNames[i], juce::dontSendNotification);
        rightLabels[i].setText (rightNames[i], juce::dontSendNotification);
        leftLabels[i].setJustificationType (juce::Justification::centredTop);
        rightLabels[i].setJustificationType (juce::Justification::centredTop);
    }

    // These share a cell with a name label: the name sits at the top and the value at the bottom,
    // so their bounds can be identical.
    for (auto* valueLabel : { &modValueLabel, &xValueLabel, &yValueLabel })
        valueLabel->setJustificationType (juce::Justification::centredBottom);

    xValueLabel.setText (Parameters::xParameterName, juce::dontSendNotification);
    yValueLabel.setText (Parameters::yParameterName, juce::dontSendNotification);

    for (auto* label : { &leftLabels[0], &rightLabels[0], &modValueLabel, &leftLabels[1], &rightLabels[1],
                         &leftLabels[2], &rightLabels[2], &xValueLabel, &yValueLabel })
        addAndMakeVisible (*label);

    xGlyph = outlineOf (BinaryData::iconX_svg, BinaryData::iconX_svgSize);
    yGlyph = outlineOf (BinaryData::iconY_svg, BinaryData::iconY_svgSize);

    modButton.setPath (outlineOf (BinaryData::iconModOn_svg, BinaryData::iconModOn_svgSize));
    modButton.margins = { 10.0f, 10.0f, 10.0f, 10.0f };
    modButton.repaint();
    modButton.setClickingTogglesState (true);
    addAndMakeVisible (modButton);

    playbackCombo.icons[0] = outlineOf (BinaryData::iconModDirection_svg, BinaryData::iconModDirection_svgSize);
    playbackCombo.repaint();
    playbackCombo.margins = { 4.0f, 4.0f, 2.0f, 2.0f };
    playbackCombo.repaint();
    // Item IDs start at 1 because a ComboBox uses ID 0 for no selection. Code 0 therefore has ID
    // 1, and code and item index stay equal.
    playbackCombo.addItemList (directionNames, 1);
    playbackCombo.onChange = [this] { playbackDirectionChosen(); };

    modeCombo.icons[0] = outlineOf (BinaryData::iconPlayMode_svg, BinaryData::iconPlayMode_svgSize);
    modeCombo.repaint();
    modeCombo.addItemList (rateModeNames, 1);
    // The handler only raises the flag; the chosen mode itself stays in the combo box and is not
    // written to the processor here.
    modeCombo.onChange = [this] { playbackChanged.exchange (true); };

    speedCombo.icons[0] = outlineOf (BinaryData::iconModRate_svg, BinaryData::iconModRate_svgSize);
    speedCombo.repaint();
    speedCombo.addItemList (FrameworkParameters::modRateNames, 1);

    addAndMakeVisible (modeCombo);
    addAndMakeVisible (playbackCombo);
    addAndMakeVisible (speedCombo);

    modButton.onClick = [this] { modulationSwitched(); };

    auto& parameters = audioProcessor.valueTreeState;
    modButtonAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameters.getParameter ("modOn"),
                                                                             modButton);
    // The combo box must already hold its items: the attachment turns the parameter's value into
    // an index using the number of items, and it does so once on construction.
    speedAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameters.getParameter ("modRate"),
                                                                           speedCombo);
    xAttachment = std::make_unique<ParameterAttachmentX> (*parameters.getParameter (Parameters::xParameterID), xyPad,
                                                          nullptr);
    yAttachment = std::make_unique<ParameterAttachmentY> (*parameters.getParameter (Parameters::yParameterID), xyPad,
                                                          nullptr);

    // Set by hand because the attachment may not have done it. With "modOn" off the button does
    // not change and sends no click; with it on, modulationSwitched() finds modulationOn already
    // true and returns early. Without these lines both editors would stay hidden.
    modulationOn = modButton.getToggleState();
    modValueLabel.setText (modulationOn ? "on" : "off", juce::dontSendNotification);
    pathEditor.setVisible (modulationOn);
    xyPad.setVisible (! modulationOn);

    modButton.setTooltip ("MODULATION ON/OFF :  Toggles the XY parameter modulation on or off.");
    playbackCombo.setTooltip ("PLAYBACK :  Choose the modulation playback direction.");
    speedCombo.setTooltip ("SPEED :  Select a playback rate for the modulation.");
    modeCombo.setTooltip ("MODE :  Select whether the playback rate should apply to the whole PATH or to each LINK in "
                          "the path.");

    // Comes after the items are added, since selecting by ID needs them.
    resetControls();
}

MainControls::~MainControls() = default;

void MainControls::resized()
{
    // All sizes below are design units for a width of 500, multiplied by this factor; the height
    // has no influence on it.
    const auto s = (float) getWidth() / designWidth;
    scale = s;

    // The columns and gaps are cut from the same rectangle in turn, so the order matters. At width
    // 500 the margins leave 486, the two columns leave 358 and the gaps leave 356 for the pad.
    auto inner = getLocalBounds().toFloat();
    inner.removeFromTop (juce::jmin (inner.getHeight(), 3.0f * s));
    inner.removeFromBottom (juce::jmin (inner.getHeight(), 2.0f * s));
    inner.removeFromLeft (juce::jmin (inner.getWidth(), 7.0f * s));
    inner.removeFromRight (juce::jmin (inner.getWidth(), 7.0f * s));

    leftColumn = inner.removeFromLeft (juce::jmin (inner.getWidth(), 64.0f * s));
    rightColumn = inner.removeFromRight (juce::jmin (inner.getWidth(), 64.0f * s));
    inner.removeFromLeft (juce::jmin (inner.getWidth(), s));
    inner.removeFromRight (juce::jmin (inner.getWidth(), s));

    // The pad is the largest square that fits; spare space in the longer direction is split evenly
    // around it.
    const auto side = juce::jmin (inner.getWidth(), inner.getHeight());
    padBounds = juce::Rectangle<float> (side, side).withCentre (inner.getCentre());

    // All four get the same bounds so that they stack exactly and share one coordinate origin.
    for (auto* child : std::initializer_list<juce::Component*> { &padBackground, &xyPad, &pathEditor, &valueDisplay })
        child->setBounds (rounded (padBounds));

    for (auto* combo : { &playbackCombo, &speedCombo, &modeCombo })
    {
        combo->scale = s;
        combo->fontHeight = 15.0f * s;
    }

    modButton.scale = s;

    const juce::Font labelFont (17.0f * s);
    for (auto* label : { &leftLabels[0], &leftLabels[1], &leftLabels[2], &rightLabels[0], &rightLabels[1],
                         &rightLabels[2], &modValueLabel, &xValueLabel, &yValueLabel })
        label->setFont (labelFont);

    // Takes the column by value: removeFromTop() eats it up, while paint() still needs the whole
    // stored column. At scale 1 a column 360 high gives rows of 120 and, after trimming, cells of
    // 54 by 84.
    const auto cellsOf = [s] (juce::Rectangle<float> column)
    {
        std::array<juce::Rectangle<int>, 3> cells;
        const auto rowHeight = column.getHeight() / 3.0f;

        for (auto& cell : cells)
        {
            auto row = column.removeFromTop (rowHeight);
            row = row.withTrimmedLeft (5.0f * s).withTrimmedRight (5.0f * s);
            row = row.withTrimmedTop (18.0f * s).withTrimmedBottom (18.0f * s);
            cell = rounded (row);
        }

        return cells;
    };

    const auto leftCells = cellsOf (leftColumn);
    const auto rightCells = cellsOf (rightColumn);

    for (size_t i = 0; i < 3; ++i)
    {
        leftLabels[i].setBounds (leftCells[i]);
        rightLabels[i].setBounds (rightCells[i]);
    }

    modValueLabel.setBounds (leftCells[0]);
    xValueLabel.setBounds (leftCells[2]);
    yValueLabel.setBounds (rightCells[2]);

    // Keeps one text line free above and below the button for the name and the value: a cell 84
    // high at scale 1 gives a button 50 high, starting 17 down.
    const auto t = juce::roundToInt (17.0f * s);
    const auto buttonCell = leftCells[0];
    modButton.setBounds (buttonCell.withTrimmedTop (juce::jmin (buttonCell.getHeight(), t))
                             .withHeight (juce::jmax (0, buttonCell.getHeight() - 2 * t)));

    // A little more than the 17-unit label font, so the combo boxes begin below their names; they
    // reach down to the end of the cell.
    const auto comboTop = juce::roundToInt (21.0f * s);
    playbackCombo.setBounds (withoutTop (leftCells[1], comboTop));
    speedCombo.setBounds (withoutTop (rightCells[0], comboTop));
    modeCombo.setBounds (withoutTop (rightCells[1], comboTop));

    // The logo's place comes from design coordinates scaled by the width, not from padBounds.
    if (makerLogo != nullptr)
        makerLogo->setTransformToFit ({ 205.0f * s, 330.0f * s, 94.0f * s, 22.0f * s },
                                      juce::RectanglePlacement::centred);
}

void MainControls::paint (juce::Graphics& g)
{
    // A component paints before its children, so this fill and the crosshair lie under
    // padBackground and show only as far as its gradient is translucent.
    g.setColour (customColours[padColour]);
    g.fillRect (padBounds);

    // Two pixels drawn, two skipped, whatever the scale. The 2 passed after the array is its
    // number of entries.
    const float dashes[] { 2.0f, 2.0f };
    g.setColour (customColours[crosshairColour]);
    g.drawDashedLine ({ padBounds.getX(), padBounds.getCentreY(), padBounds.getRight(), padBounds.getCentreY() },
                      dashes, 2, 1.0f);
    // The vertical line ends above the maker logo.
    g.drawDashedLine ({ padBounds.getCentreX(), padBounds.getY(), padBounds.getCentreX(),
                        padBounds.getBottom() - 37.0f * scale },
                      dashes, 2, 1.0f);

    // Two gaps of one scaled unit separate three segments: a column 362 high at scale 1 gives 120
    // each.
    const auto segmentHeight = (leftColumn.getHeight() - 2.0f * scale) / 3.0f;
    drawEdgeButtons (g, leftColumn, 8.0f * scale, segmentHeight, true);
    drawEdgeButtons (g, rightColumn, 8.0f * scale, segmentHeight, false);
}

// Cuts the top and bottom segments off its own copy of the area, so what remains, less a gap at
// each end, is the middle one. The axis glyph goes into the bottom segment.
void MainControls::drawEdgeButtons (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize,
                                    float segmentHeight, bool isLeft)
{
    g.setColour (customColours[padColour]);

    const auto top = area.removeFromTop (juce::jmin (area.getHeight(), segmentHeight));
    juce::Path topPanel;
    // Only the outer top corner is rounded: top left in the left column, top right in the right
    // one.
    topPanel.addRoundedRectangle (top.getX(), top.getY(), top.getWidth(), top.getHeight(), cornerSize, cornerSize,
                                  isLeft, ! isLeft, false, false);
    g.fillPath (topPanel);

    const auto bottom = area.removeFromBottom (juce::jmin (area.getHeight(), segmentHeight));
    g.fillRect (bottom);

    area.removeFromTop (juce::jmin (area.getHeight(), scale));
    area.removeFromBottom (juce::jmin (area.getHeight(), scale));
    g.fillRect (area);

    // A copy, because the fitting transform would otherwise build up in the stored outline with
    // every paint.
    auto glyph = isLeft ? xGlyph : yGlyph;
    // Leaves 46 units free above and below: a segment 120 high at scale 1 gives a glyph box 28
    // high.
    const juce::Rectangle<float> glyphBox { bottom.getX(), bottom.getY() + 46.0f * scale, bottom.getWidth(),
                                            juce::jmax (0.0f, bottom.getHeight() - 92.0f * scale) };

    // Fitting divides by the outline's size, so both rectangles must be non-empty.
    if (! glyphBox.isEmpty() && ! glyph.getBounds().isEmpty())
        glyph.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                  .getTransformToFit (glyph.getBounds(), glyphBox));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
    g.fillPath (glyph);
}

// If the processor holds no valid path, the editor keeps its present one, but the combo boxes are
// still reloaded.
void MainControls::resetControls()
{
    // A host may restore state on a thread of its own: the path is read through the processor's lock.
    if (const auto path = audioProcessor.getModDataCopy(); path.isValid())
        pathEditor.loadPath (path);

    const auto direction = audioProcessor.modDirection.load();
    // Any stored value other than path counts as link, so the combo box gets one of its two items.
    const auto rateMode = audioProcessor.modRateMode.load() != ModRateMode::path ? ModRateMode::link
                                                                                   : ModRateMode::path;
    // A direction outside the list has item ID 0, which clears the selection.
    playbackCombo.setSelectedId (playbackCombo.getItemId (direction), juce::dontSendNotification);
    modeCombo.setSelectedId (modeCombo.getItemId (rateMode), juce::dontSendNotification);

    // Needed here because the silent selection above skips playbackDirectionChosen(), which
    // otherwise sets this. It follows the item shown rather than the loaded code.
    pathEditor.closedLoop = ModDirection::closesPath (playbackCombo.getSelectedItemIndex());
    pathEditor.repaint();
}

void MainControls::setCustomColour (ColourID id, const juce::Colour& colour)
{
    // The pad and crosshair colours are only stored: paint() reads them next time, and no repaint
    // is requested here.
    customColours[id] = colour;

    if (id == labelColour)
    {
        updateLabelTextColour();
    }
    else if (id == glowInnerColour || id == glowOuterColour)
    {
        // The gradient holds copies of both colours, so it must be rebuilt before the repaint.
        padBackground.innerColour = customColours[glowInnerColour];
        padBackground.outerColour = customColours[glowOuterColour];
        padBackground.updateGradient();
        padBackground.repaint();
    }
}

void MainControls::updateLabelTextColour()
{
    // Each alpha below replaces the base colour's own: 0x4C is about 30 percent, 0x66 is 40
    // percent and 0xFF is opaque.
    const auto base = customColours[labelColour];
    const auto setAlpha = [&base] (juce::Label& label, juce::uint8 alpha)
    { label.setColour (juce::Label::textColourId, base.withAlpha (alpha)); };

    // The modulation rows dim while modulation is off; the axis rows never do.
    const juce::uint8 modulationRow = modulationOn ? 0xFF : 0x4C;
    for (auto* label : { &leftLabels[0], &rightLabels[0], &leftLabels[1], &rightLabels[1] })
        setAlpha (*label, modulationRow);

    setAlpha (modValueLabel, modulationOn ? 0x66 : 0x4C);
    setAlpha (leftLabels[2], 0xFF);
    setAlpha (rightLabels[2], 0xFF);
    setAlpha (xValueLabel, 0x66);
    setAlpha (yValueLabel, 0x66);
}

// Runs on a click and when the attachment follows a change of "modOn" made elsewhere.
void MainControls::modulationSwitched()
{
    // Skips notifications that bring no change.
    if (modButton.getToggleState() == modulationOn)
        return;

    // Must be updated before updateLabelTextColour(), which reads it to choose the alphas.
    modulationOn = modButton.getToggleState();
    modValueLabel.setText (modulationOn ? "on" : "off", juce::dontSendNotification);
    updateLabelTextColour();
    pathEditor.setVisible (modulationOn);
    xyPad.setVisible (! modulationOn);
}

void MainControls::playbackDirectionChosen()
{
    // The item index equals the direction code, so it can be passed on directly.
    pathEditor.closedLoop = ModDirection::closesPath (playbackCombo.getSelectedItemIndex());
    pathEditor.repaint();
    playbackChanged.exchange (true);

    // Handed over again, with or without the closing link.
    pathEditor.pathDirty = true;
}
