/*
 * Paints a glow and, over it, the outline of the shape that mode selects. resized() stores the
 * area and rebuilds both; a later colour change needs updateGradient() and repaint(), a new mode
 * createPaths(), because painting is buffered in an image.
 */
#include "PadBackground.h"

#include <BinaryData.h>

PadBackground::PadBackground()
    : shapeData { BinaryData::iconShape1_svg, BinaryData::iconShape2_svg, BinaryData::iconShape3_svg },
      shapeSizes { BinaryData::iconShape1_svgSize, BinaryData::iconShape2_svgSize, BinaryData::iconShape3_svgSize }
{
    setBufferedToImage (true);
}

PadBackground::~PadBackground() = default;

void PadBackground::paint (juce::Graphics& g)
{
    g.setGradientFill (gradient);
    g.fillAll();

    g.setColour (shapeColour);
    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    for (const auto* path : paths)
        g.strokePath (*path, stroke);
}

void PadBackground::resized()
{
    area = getLocalBounds().toFloat();
    updateGradient();
    createPaths();
}

void PadBackground::updateGradient()
{
    // Without a size the gradient's centre and edge would coincide, so the previous gradient is
    // kept.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    // Radial: it starts at the middle of the bottom edge and reaches the outer colour at a
    // distance of the full height.
    gradient = juce::ColourGradient (innerColour, area.getCentreX(), area.getBottom(), outerColour, area.getCentreX(),
                                     area.getY(), true);
}

void PadBackground::createPaths()
{
    paths.clear();

    // The mode comes from the drive-mode selector, which may show no mode at all.
    if (juce::isPositiveAndBelow (mode, (int) shapeData.size()))
    {
        // The width sets the margin on all four sides: 300 gives 30.
        const auto margin = 0.1f * area.getWidth();
        const juce::Rectangle<float> target { area.getX() + margin, area.getY() + margin,
                                              juce::jmax (0.0f, area.getWidth() - 2.0f * margin),
                                              juce::jmax (0.0f, area.getHeight() - 2.0f * margin) };

        const auto index = (size_t) mode;

        if (auto drawable = juce::Drawable::createFromImageData (shapeData[index], (size_t) shapeSizes[index]))
        {
            // Must come before getOutlineAsPath(), which applies the drawable's transform to the
            // outline.
            drawable->setTransformToFit (target, juce::RectanglePlacement::centred);
            paths.add (new juce::Path (drawable->getOutlineAsPath()));
        }
    }

    repaint();
}
