/*
 * Checks that openFolderInFileManager starts the desktop's opener with the folder as a single,
 * untouched argument, and that it reports failure when the opener or the folder is missing. A
 * small script named xdg-open is placed in a temporary folder that PATH points to. It writes down
 * its arguments, and the tests read that record.
 */
#include "editor/FolderOpener.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    // A stand-in for the desktop's opener that records each argument it receives on a line of its own.
    juce::File writeRecordingOpener (const juce::File& binFolder, const juce::File& record)
    {
        binFolder.createDirectory();
        const auto script = binFolder.getChildFile ("xdg-open");
        // The script writes to a second file and renames it at the end, so once the record exists
        // it is complete.
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.getFullPathName()
                                + ".part'\nmv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        return script;
    }

    bool waitFor (const juce::File& file)
    {
        // Waits at most 500 x 10 ms, five seconds, for the record.
        for (int i = 0; i < 500 && ! file.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        return file.existsAsFile();
    }
}

TEST (FolderOpener, PassesTheFolderAsOneArgumentThatNoShellInterprets)
{
    ScopedTemporaryFolder temp;
    const auto record = temp.get().getChildFile ("arguments.txt");
    writeRecordingOpener (temp.get().getChildFile ("bin"), record);
    // The recording script comes first in the search; the system folders stay because the script
    // calls mv.
    const ScopedEnvironmentVariable path ("PATH", temp.get().getChildFile ("bin").getFullPathName() + ":/usr/bin:/bin");

    // Run through a shell, this name would create the file "injected" in the working folder.
    const juce::String trap { "Presets $(touch injected) `touch injected` \"quoted\" 'single' ; touch injected" };
    const auto folder = temp.get().getChildFile (trap);
    ASSERT_TRUE (folder.createDirectory());

    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    temp.get().setAsCurrentWorkingDirectory();

    EXPECT_TRUE (openFolderInFileManager (folder));
    ASSERT_TRUE (waitFor (record));

    // One line means one argument: a name split at its spaces would fill several lines.
    EXPECT_EQ (record.loadFileAsString(), folder.getFullPathName() + "\n");
    EXPECT_FALSE (temp.get().getChildFile ("injected").exists());
    previousWorkingFolder.setAsCurrentWorkingDirectory();
}

TEST (FolderOpener, DoesNothingWithoutAnOpenerOrWithoutTheFolder)
{
    ScopedTemporaryFolder temp;
    const auto record = temp.get().getChildFile ("arguments.txt");
    writeRecordingOpener (temp.get().getChildFile ("bin"), record);

    {
        const ScopedEnvironmentVariable path ("PATH", temp.get().getChildFile ("empty-bin").getFullPathName());
        EXPECT_FALSE (openFolderInFileManager (temp.get()));
    }

    // The opener can be found now, so only the folder can be the reason for a refusal.
    const ScopedEnvironmentVariable path ("PATH", temp.get().getChildFile ("bin").getFullPathName());
    EXPECT_FALSE (openFolderInFileManager (temp.get().getChildFile ("missing")));
    EXPECT_FALSE (openFolderInFileManager (record)); // not a folder
    // Gives an opener started by mistake time to leave its record.
    juce::Thread::sleep (200);
    EXPECT_FALSE (record.exists());
}
