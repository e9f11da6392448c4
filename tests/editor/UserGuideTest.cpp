#include "support/EditorPicture.h"
#include "support/SnapshotReference.h"

#include <gtest/gtest.h>

// The guide's picture is the editor as it is built now, not an old or a made-up one.
TEST (UserGuide, PictureShowsTheEditorAsItIsBuilt)
{
    const auto image = editorpicture::render();
    snapshots::save (image, "user-guide-editor");

    EXPECT_EQ (image.getWidth(), 500);
    EXPECT_EQ (image.getHeight(), 685);
    EXPECT_TRUE (snapshots::matchesPicture (image, juce::File (TV_USER_GUIDE_DIR).getChildFile ("editor.png"), 24, 0.01))
        << "the editor has changed since the guide's picture was made: cmake --build <build> --target tv_guide_picture, "
           "look at docs/editor.png and commit it";
}
