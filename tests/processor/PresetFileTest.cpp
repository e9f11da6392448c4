#include "support/HostStates.h"
#include "support/PassThroughProcessor.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

// Only regular files are read as presets: opening a named pipe for reading waits for a writer, so
// a pipe at a preset path once held the constructor (or the preset bar) forever. A regression
// must fail these tests, not hang them: every load runs against a generous watchdog, which on
// expiry opens the pipe for writing and closes it again, so the blocked reader gets to its end.
namespace
{
    constexpr int watchdogMs = 30000;

    bool makePipe (const juce::File& file)
    {
        return file.getParentDirectory().createDirectory().wasOk() && ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    // Lets a reader blocked in opening the pipe go on: it reads the end of the file at once.
    void releaseReaderOf (const juce::File& pipe)
    {
        const auto descriptor = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

        if (descriptor >= 0)
            ::close (descriptor);
    }

    juce::String hostStateOf (TessaEffectProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return TestSupport::textOf (block);
    }
}

TEST (PresetFile, PipesAndDevicesAreNotReadAndChangeNothing)
{
    ScopedTemporaryFolder temporary;
    const auto pipe = temporary.get().getChildFile ("Pipe.brvx");
    ASSERT_TRUE (makePipe (pipe));

    const auto linkToPipe = temporary.get().getChildFile ("Link.brvx");
    ASSERT_TRUE (pipe.createSymbolicLink (linkToPipe, true));

    for (const auto& file : { pipe, linkToPipe, juce::File ("/dev/zero"), juce::File ("/dev/null") })
    {
        PassThroughProcessor processor;
        processor.setLastPreset (juce::File ("/presets/Mine.brvx"));
        processor.loadedPresetChanged = false;
        const auto before = hostStateOf (processor);

        auto load = std::async (std::launch::async, [&] { processor.loadPreset (file); });

        if (load.wait_for (std::chrono::milliseconds (watchdogMs)) != std::future_status::ready)
        {
            releaseReaderOf (pipe);
            load.wait();
            ADD_FAILURE() << "loading " << file.getFullPathName() << " waited for a writer";
        }

        EXPECT_EQ (hostStateOf (processor), before) << file.getFullPathName();
        EXPECT_FALSE (processor.loadedPresetChanged.load()) << file.getFullPathName();
    }
}

// The default preset's path is fixed when the program starts, so the construction runs in a child
// process of this test program whose factory folder holds a pipe in the default preset's place.
TEST (PresetFile, PipeAtTheDefaultPresetPathDoesNotHoldUpConstruction)
{
    static constexpr const char* childVariable = "TV_CONSTRUCT_WITH_PIPE_AS_DEFAULT_PRESET";

    if (std::getenv (childVariable) != nullptr)
    {
        ASSERT_TRUE (Parameters::defaultPreset.isAChildOf (PlatformFolders::factoryPresetFolder()));

        PassThroughProcessor processor;
        EXPECT_EQ (processor.getLastPreset(), juce::File());
        return;
    }

    ScopedTemporaryFolder factory;
    const auto pipe = factory.get().getChildFile (Parameters::defaultPreset.getRelativePathFrom (PlatformFolders::factoryPresetFolder()));
    ASSERT_TRUE (makePipe (pipe));

    juce::ChildProcess child;
    auto started = false;

    {
        const ScopedEnvironmentVariable factoryFolder (PlatformFolders::factoryPresetVariable, factory.get().getFullPathName());
        const ScopedEnvironmentVariable inChild (childVariable, "1");
        started = child.start (juce::StringArray {
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
            "--gtest_filter=PresetFile.PipeAtTheDefaultPresetPathDoesNotHoldUpConstruction" });
    }

    ASSERT_TRUE (started);

    // The child's few lines of output fit in the pipe, so it never waits for them to be read.
    if (! child.waitForProcessToFinish (watchdogMs))
    {
        releaseReaderOf (pipe);
        child.kill();
        FAIL() << "the constructor waited for a writer to the default preset";
    }

    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}
