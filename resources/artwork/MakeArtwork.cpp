#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

// Writes the editor's pictures into the images folder, which embeds them:
//   tv_make_artwork <repository>/resources/images
// background.png (501 x 685, stretched over the window) and knobShadow.png (102 x 102, behind
// each knob). The rows follow the editor's layout at its 500 x 685 design size: header 0 to 70,
// XY panel 70 to 431, a one-pixel gap, mode and knob panel 432 to 635, gain and mix strip 635 to 685.

namespace
{
    namespace palette
    {
        const juce::Colour window { 0xFF0F1013 };
        const juce::Colour headerTop { 0xFF17191E };
        const juce::Colour headerBottom { 0xFF111216 };
        const juce::Colour strip { 0xFF0B0C0E };
        const juce::Colour accent { 0xFFEC6A58 };
    }

    constexpr int backgroundWidth = 501;
    constexpr int backgroundHeight = 685;
    constexpr float designWidth = 500.0f;

    constexpr float headerBottomY = 70.0f;
    constexpr float xyPanelBottomY = 431.0f;
    constexpr float knobPanelTopY = 432.0f;
    constexpr float stripTopY = 635.0f;

    juce::Colour white (float alpha)
    {
        return juce::Colours::white.withAlpha (alpha);
    }

    juce::Colour black (float alpha)
    {
        return juce::Colours::black.withAlpha (alpha);
    }

    // A one-pixel line with a dark lower and a light upper edge: a groove between two rows.
    void drawGroove (juce::Graphics& g, float y, float left, float right)
    {
        g.setColour (black (0.55f));
        g.fillRect (left, y, right - left, 1.0f);
        g.setColour (white (0.035f));
        g.fillRect (left, y + 1.0f, right - left, 1.0f);
    }

    // A shallow recess: darker inside with a shadow under its top edge, a dark rim and a faint
    // light lip along its lower edge.
    void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float corner, float depth)
    {
        g.setColour (white (0.045f * depth));
        g.drawRoundedRectangle (area.translated (0.0f, 1.0f).reduced (0.5f), corner, 1.0f);

        g.setColour (black (0.22f * depth));
        g.fillRoundedRectangle (area, corner);

        juce::Path inside;
        inside.addRoundedRectangle (area, corner);
        g.saveState();
        g.reduceClipRegion (inside);
        g.setGradientFill (juce::ColourGradient (black (0.35f * depth), 0.0f, area.getY(), black (0.0f), 0.0f, area.getY() + 6.0f, false));
        g.fillRect (area);
        g.restoreState();

        g.setColour (black (0.5f * depth));
        g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);
    }

    void drawHeader (juce::Graphics& g)
    {
        const juce::Rectangle<float> header (0.0f, 0.0f, designWidth, headerBottomY);
        g.setGradientFill (juce::ColourGradient::vertical (palette::headerTop, 0.0f, palette::headerBottom, headerBottomY));
        g.fillRect (header);

        // A soft sheen across the top, strongest in the middle.
        g.setGradientFill (juce::ColourGradient (white (0.03f), designWidth / 2.0f, 0.0f, white (0.0f), 0.0f, 0.0f, true));
        g.fillRect (header.withHeight (36.0f));

        // The well of the master switch, the preset bar with its arrow bays, and the menu button.
        drawRecess (g, { 19.0f, 19.0f, 32.0f, 32.0f }, 16.0f, 0.8f);
        drawRecess (g, { 190.0f, 15.0f, 250.0f, 40.0f }, 8.0f, 1.0f);
        for (const auto x : { 226.0f, 404.0f })
        {
            g.setColour (black (0.4f));
            g.fillRect (x, 22.0f, 1.0f, 26.0f);
            g.setColour (white (0.03f));
            g.fillRect (x + 1.0f, 22.0f, 1.0f, 26.0f);
        }
        drawRecess (g, { 454.0f, 21.0f, 28.0f, 28.0f }, 6.0f, 0.6f);

        // A short accent bar under the logo ties the header to the pad's colour.
        {
            juce::ColourGradient bar (palette::accent.withAlpha (0.0f), 66.0f, 0.0f, palette::accent.withAlpha (0.0f), 176.0f, 0.0f, false);
            bar.addColour (0.5, palette::accent.withAlpha (0.35f));
            g.setGradientFill (bar);
            g.fillRect (66.0f, 56.0f, 110.0f, 1.0f);
        }

        drawGroove (g, headerBottomY - 1.0f, 0.0f, designWidth);
    }

    void drawXYPanel (juce::Graphics& g)
    {
        const juce::Rectangle<float> panel (0.0f, headerBottomY + 1.0f, designWidth, xyPanelBottomY - headerBottomY - 1.0f);

        // A dim glow from behind the pad, so the square sits in light rather than in a hole.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF15171C), 250.0f, 251.0f, palette::window, 250.0f, 20.0f, true));
        g.fillRect (panel);

        // The pad's bed and the beds of the two control columns, a little below the panel's face.
        drawRecess (g, { 70.0f, 71.0f, 360.0f, 360.0f }, 6.0f, 0.7f);
        drawRecess (g, { 5.0f, 71.0f, 68.0f, 360.0f }, 10.0f, 0.5f);
        drawRecess (g, { 427.0f, 71.0f, 68.0f, 360.0f }, 10.0f, 0.5f);
    }

    void drawKnobPanel (juce::Graphics& g)
    {
        const juce::Rectangle<float> panel (0.0f, knobPanelTopY, designWidth, stripTopY - knobPanelTopY);
        g.setColour (palette::window);
        g.fillRect (panel);

        // The light the tone knob stands in.
        g.setGradientFill (juce::ColourGradient (white (0.028f), 249.0f, 500.0f, white (0.0f), 249.0f, 500.0f - 150.0f, true));
        g.fillRect (panel);

        // The plate that carries the knobs and the two switches.
        const juce::Rectangle<float> plate (12.0f, knobPanelTopY + 8.0f, 476.0f, 187.0f);
        g.setGradientFill (juce::ColourGradient::vertical (white (0.018f), plate.getY(), white (0.0f), plate.getBottom()));
        g.fillRoundedRectangle (plate, 10.0f);
        g.setColour (white (0.04f));
        g.drawRoundedRectangle (plate.reduced (0.5f), 10.0f, 1.0f);

        // Fine tick rings round the outer knobs' positions, below the knob shadows.
        for (const auto centreX : { 99.0f, 399.0f })
        {
            const juce::Point<float> centre (centreX, knobPanelTopY + 68.5f);
            g.setColour (white (0.03f));
            g.drawEllipse (juce::Rectangle<float> (84.0f, 84.0f).withCentre (centre), 1.0f);
        }

        drawRecess (g, { 20.0f, knobPanelTopY + 140.0f, 156.0f, 46.0f }, 9.0f, 0.7f);
        drawRecess (g, { 323.0f, knobPanelTopY + 140.0f, 156.0f, 46.0f }, 9.0f, 0.7f);
    }

    void drawStrip (juce::Graphics& g)
    {
        const juce::Rectangle<float> strip (0.0f, stripTopY, designWidth, (float) backgroundHeight - stripTopY);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF0D0E11), strip.getY(), palette::strip, strip.getBottom()));
        g.fillRect (strip);
        drawGroove (g, stripTopY, 0.0f, designWidth);

        // Beds of the two meters and of the mix knob.
        drawRecess (g, { 52.0f, stripTopY + 15.0f, 111.0f, 19.0f }, 4.0f, 0.8f);
        drawRecess (g, { 329.0f, stripTopY + 15.0f, 111.0f, 19.0f }, 4.0f, 0.8f);
        drawRecess (g, { 232.0f, stripTopY - 2.0f, 36.0f, 36.0f }, 18.0f, 0.6f);
    }

    // A little noise against banding in the gradients when the picture is stretched.
    void addGrain (juce::Image& image)
    {
        juce::Random random (0x7e55a1);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto colour = pixels.getPixelColour (x, y);
                const auto offset = random.nextInt (3) - 1;
                const auto channel = [offset] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) v + offset); };
                pixels.setPixelColour (x, y, juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue())));
            }
    }

    juce::Image makeBackground()
    {
        juce::Image image (juce::Image::RGB, backgroundWidth, backgroundHeight, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) backgroundWidth / designWidth, 1.0f));

        g.setColour (palette::window);
        g.fillRect (0.0f, 0.0f, designWidth, (float) backgroundHeight);

        drawHeader (g);
        drawXYPanel (g);
        g.setColour (black (0.6f));
        g.fillRect (0.0f, xyPanelBottomY, designWidth, 1.0f);
        drawKnobPanel (g);
        drawStrip (g);

        // A slight darkening towards the outer edges.
        juce::ColourGradient vignette (black (0.0f), designWidth / 2.0f, (float) backgroundHeight / 2.0f, black (0.22f), 0.0f, 0.0f, true);
        vignette.addColour (0.6, black (0.0f));
        g.setGradientFill (vignette);
        g.fillRect (0.0f, 0.0f, designWidth, (float) backgroundHeight);

        addGrain (image);
        return image;
    }

    // A soft dark disc whose density falls off smoothly towards the rim.
    juce::Image makeKnobShadow()
    {
        constexpr int size = 102;
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const auto centre = (float) size / 2.0f;

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto r = std::hypot ((float) x + 0.5f - centre, (float) y + 0.5f - centre) / centre;
                const auto t = juce::jlimit (0.0f, 1.0f, (r - 0.3f) / 0.7f);
                const auto falloff = 1.0f - t * t * (3.0f - 2.0f * t);
                pixels.setPixelColour (x, y, juce::Colour (0xFF030304).withAlpha (0.7f * falloff * falloff));
            }

        return image;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tv_make_artwork <images folder>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.isDirectory())
    {
        std::cerr << "no folder " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto ok = writePng (makeBackground(), folder.getChildFile ("background.png"))
                 && writePng (makeKnobShadow(), folder.getChildFile ("knobShadow.png"));

    if (! ok)
    {
        std::cerr << "could not write into " << folder.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
