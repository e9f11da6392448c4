/*
 * Builds a click-to-dismiss panel whose children are made once and whose geometry is worked out
 * anew on each resize. The constructor loads both drawings and sets the texts, with the format tag
 * taken from the running wrapper. resized() then derives one factor from the width and lays the
 * rows out from top to bottom in a centred content box, which also sets the font sizes. It relies
 * on the logo size stored by the constructor, and either logo may be null.
 */
#include "AboutScreen.h"

#include <BinaryData.h>

namespace
{
    const juce::Colour textColour { 0xFF94A1AD };

    const juce::String credits { "Created by Palvenrod Audio for Brenvoltic\n"
                                 "Interface Design by Corvel Hastane and Brenvoltic" };

    // Design sizes of the content column.
    constexpr float contentWidth = 426.0f;
    constexpr float contentHeight = 492.0f;
}

juce::String AboutScreen::formatTagFor (juce::AudioProcessor::WrapperType wrapperType)
{
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST3:       return " vst3";
        case juce::AudioProcessor::wrapperType_AudioUnit:  return " au";
        case juce::AudioProcessor::wrapperType_AAX:        return " aax";
        case juce::AudioProcessor::wrapperType_Standalone: return " sa";
        default:                                           return " ERROR";
    }
}

AboutScreen::AboutScreen() : formatTag (formatTagFor (juce::PluginHostType::getPluginLoadedAs()))
{
    // Without this a click on the text would stop at the label and never reach mouseDown(),
    // leaving the screen open.
    versionLabel.setInterceptsMouseClicks (false, false);
    creditsLabel.setInterceptsMouseClicks (false, false);

    productLogo = juce::Drawable::createFromImageData (BinaryData::ProductLogo_Large_svg, BinaryData::ProductLogo_Large_svgSize);
    if (productLogo != nullptr)
    {
        addAndMakeVisible (*productLogo);
        // Kept in the drawing's own units, since resized() reserves a row of this height times the
        // scale. If loading fails the size stays zero and the row is empty.
        productLogoSize = productLogo->getDrawableBounds();
    }

    makerLogo = juce::Drawable::createFromImageData (BinaryData::BR_logo_opaque_svg, BinaryData::BR_logo_opaque_svgSize);
    if (makerLogo != nullptr)
        addAndMakeVisible (*makerLogo);

    versionLabel.setText ("Version " + juce::String (JucePlugin_VersionString) + formatTag, juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, textColour);
    versionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (versionLabel);

    creditsLabel.setText (credits, juce::dontSendNotification);
    creditsLabel.setJustificationType (juce::Justification::centred);
    creditsLabel.setColour (juce::Label::textColourId, textColour);
    addAndMakeVisible (creditsLabel);
}

AboutScreen::~AboutScreen()
{
}

void AboutScreen::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
}

void AboutScreen::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void AboutScreen::resized()
{
    // The design is 500 wide: at a width of 750 the factor is 1.5, the content 639 wide and x0
    // 55.5.
    const auto s = (float) getWidth() / 500.0f;
    scale = s;

    const auto x0 = ((float) getWidth() - contentWidth * s) / 2.0f;
    // Goes negative when the component is lower than the scaled content, which then overhangs
    // equally above and below.
    const auto y0 = ((float) getHeight() - contentHeight * s) / 2.0f;
    const auto width = contentWidth * s;

    auto top = y0;
    auto left = contentHeight * s;

    // Each step of the column takes at most what is left of the content box.
    const auto take = [&top, &left] (float height)
    {
        // With 10 left, a request for 23 yields a row of 10, and later requests yield empty rows
        // at the same position.
        const auto taken = juce::jmin (juce::jmax (0.0f, left), height);
        const auto start = top;
        top += taken;
        left -= taken;
        return juce::Range<float> (start, start + taken);
    };

    const auto labelBounds = [x0, width] (juce::Range<float> row)
    {
        return juce::Rectangle<int> (juce::roundToInt (x0), juce::roundToInt (row.getStart()), juce::roundToInt (width),
                                     juce::roundToInt (row.getLength()));
    };

    // The fixed steps add up to 163 design units (52 + 20 + 23 + 30 + 38), so a product logo up to
    // 329 high leaves the other rows at full size.
    take (52.0f * s);

    const auto logoRow = take (productLogoSize.getHeight() * s);
    if (productLogo != nullptr)
        productLogo->setTransformToFit ({ x0, logoRow.getStart(), width, logoRow.getLength() }, juce::RectanglePlacement::centred);

    take (20.0f * s);
    versionLabel.setBounds (labelBounds (take (23.0f * s)));
    versionLabel.setFont (juce::Font (21.0f * s));

    take (30.0f * s);
    creditsLabel.setBounds (labelBounds (take (38.0f * s)));
    creditsLabel.setFont (juce::Font (17.0f * s));

    // Placed from the bottom of the content box, not through take(), so the rows above do not move
    // it. It is centred because 213 is half of 426 and 46.5 half of 93.
    if (makerLogo != nullptr)
        makerLogo->setTransformToFit ({ x0 + 213.0f * s - 46.5f * s, y0 + contentHeight * s - 22.0f * s, 93.0f * s, 22.0f * s },
                                      juce::RectanglePlacement::centred);
}
