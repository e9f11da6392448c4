/*
 * Draws the editor once without opening a window on it and writes the picture to the path given on
 * the command line, returning 2 for wrong usage and 1 when the file cannot be written.
 */
#include "support/EditorPicture.h"

#include <iostream>

// Renders the real editor to a PNG file:  tv_editor_snapshot <file.png>
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tv_editor_snapshot <file.png>\n";
        return 2;
    }

    // Must live for the whole run, as JUCE's fonts and components depend on it.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto image = editorpicture::render();

    file.getParentDirectory().createDirectory();
    // A FileOutputStream appends to an existing file, so an older picture has to go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
