#include "effect/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/SnapshotReference.h"

#include <gtest/gtest.h>

TEST (EditorShell, OpensAtTheDesignSizeAndRendersSomething)
{
    TysAudioProcessor processor;
    const std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };

    EXPECT_EQ (editor->getWidth(), 500);
    EXPECT_EQ (editor->getHeight(), 685);

    const auto image = snapshots::render (*editor);
    snapshots::save (image, "editor-1x");
    EXPECT_FALSE (snapshots::isBlank (image));
}
