/*
 * Renders a component to an image, stores it as a PNG and compares it pixel by pixel with a stored
 * picture, within tolerances. A test passes the result of render to matchesReference, which saves
 * the image first and then either overwrites the reference or hands over to matchesPicture.
 * Results come back as gtest assertion results, so a failure carries its own explanation.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Snapshots of editor components, kept as PNG files in the build folder and compared with the
// reference renderings stored beside the tests. Set TV_UPDATE_REFERENCES=1 to write the references
// anew from the current renderings (then look at them before committing).
namespace snapshots
{
    // The path is fixed at compile time by TV_SNAPSHOT_DIR, which must be an absolute path for
    // juce::File.
    inline juce::File snapshotFolder()
    {
        return juce::File (TV_SNAPSHOT_DIR);
    }

    inline juce::File referenceFolder()
    {
        return juce::File (TV_REFERENCE_DIR);
    }

    // The scale of 1.0 ties the image size to the component's own size, and the fixed ARGB format
    // gives both sides of a comparison the same channels.
    inline juce::Image render (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f)
            .convertedToFormat (juce::Image::ARGB);
    }

    inline bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        // FileOutputStream continues at the end of an existing file, so without the deletion the
        // new PNG would land behind the old bytes.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }

    // Keeps the rendering in the build folder, where it can be opened.
    inline juce::File save (const juce::Image& image, const juce::String& name)
    {
        const auto file = snapshotFolder().getChildFile (name + ".png");
        writePng (image, file);
        return file;
    }

    // True when every pixel equals the top left one, so a plain fill of any colour counts as
    // blank, not just transparency. The image needs at least one pixel.
    inline bool isBlank (const juce::Image& image)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto first = pixels.getPixelColour (0, 0);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (pixels.getPixelColour (x, y) != first)
                    return false;
        return true;
    }

    // A pixel differs when any channel is off by more than channelTolerance; the images match when
    // at most maxDifferingFraction of the pixels differ.
    inline testing::AssertionResult matchesPicture (const juce::Image& image, const juce::File& pictureFile,
                                                    int channelTolerance = 24, double maxDifferingFraction = 0.002)
    {
        // A missing or undecodable file yields an invalid image, which is reported before any
        // pixel is read.
        const auto reference = juce::ImageFileFormat::loadFrom (pictureFile).convertedToFormat (juce::Image::ARGB);
        if (! reference.isValid())
            return testing::AssertionFailure() << "no picture " << pictureFile.getFullPathName();

        const auto name = pictureFile.getFileName();
        // The pixel loop uses the same coordinates in both images, so their sizes have to agree
        // first.
        if (reference.getBounds() != image.getBounds())
            return testing::AssertionFailure() << name << ": size " << image.getWidth() << " x " << image.getHeight()
                                               << ", reference " << reference.getWidth() << " x " << reference.getHeight();

        const juce::Image::BitmapData a (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (reference, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = a.getPixelColour (x, y);
                const auto q = b.getPixelColour (x, y);
                // With the default tolerance a difference of 24 still passes and 25 does not. A
                // pixel counts once, however many of its channels are off.
                const auto off = [channelTolerance] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) > channelTolerance; };
                if (off (p.getAlpha(), q.getAlpha()) || off (p.getRed(), q.getRed()) || off (p.getGreen(), q.getGreen())
                    || off (p.getBlue(), q.getBlue()))
                    ++differing;
            }

        // At 400 x 300 there are 120000 pixels: 200 differing ones give about 0.0017 and pass the
        // default limit, 300 give 0.0025 and fail.
        const auto fraction = (double) differing / (double) (image.getWidth() * image.getHeight());
        if (fraction > maxDifferingFraction)
            return testing::AssertionFailure() << name << ": " << differing << " pixels differ from the reference ("
                                               << fraction * 100.0 << " %); see " << snapshotFolder().getFullPathName();

        return testing::AssertionSuccess();
    }

    inline testing::AssertionResult matchesReference (const juce::Image& image, const juce::String& name,
                                                      int channelTolerance = 24, double maxDifferingFraction = 0.002)
    {
        const auto referenceFile = referenceFolder().getChildFile (name + ".png");
        // Saved before the comparison, so the current rendering is there to look at when the match
        // fails.
        save (image, name);

        // Only the presence of the variable counts, so a value of 0 also switches to writing.
        // Nothing is compared in that mode.
        if (std::getenv ("TV_UPDATE_REFERENCES") != nullptr)
        {
            writePng (image, referenceFile);
            return testing::AssertionSuccess() << "reference written";
        }

        return matchesPicture (image, referenceFile, channelTolerance, maxDifferingFraction);
    }
}
