#pragma once

#include <juce_core/juce_core.h>

// Shows a folder in the desktop's file manager. On Linux the desktop's opener (xdg-open, found on
// PATH) is started directly with the folder as its one argument: juce::Process::openDocument runs
// the path through /bin/sh there, which would interpret "$", backticks and quotes in a folder name.
// Returns false, and starts nothing, when the folder does not exist or no opener is installed.
// Message thread only.
bool openFolderInFileManager (const juce::File& folder);
