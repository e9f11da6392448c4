#include "FolderOpener.h"

#include <algorithm>
#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <unistd.h>

namespace
{
    juce::File findOnPath (const juce::String& program)
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        {
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (program);
            if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }

        return {};
    }

    // Openers that were started and not yet reaped. Asking a finished one whether it runs collects
    // its exit status, so repeated opening leaves no zombie processes behind in the host.
    std::vector<std::unique_ptr<juce::ChildProcess>>& startedOpeners()
    {
        static std::vector<std::unique_ptr<juce::ChildProcess>> openers;
        return openers;
    }
}
#endif

bool openFolderInFileManager (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

#if JUCE_LINUX || JUCE_BSD
    const auto opener = findOnPath ("xdg-open");
    if (opener == juce::File())
        return false;

    auto& openers = startedOpeners();
    openers.erase (std::remove_if (openers.begin(), openers.end(), [] (auto& process) { return ! process->isRunning(); }),
                   openers.end());

    // An absolute path never starts with "-", so the opener cannot take it for an option.
    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (juce::StringArray { opener.getFullPathName(), folder.getFullPathName() }, 0))
        return false;

    openers.push_back (std::move (process));
    return true;
#else
    // ShellExecute and NSWorkspace take the path as a single argument; no shell is involved.
    return juce::Process::openDocument (folder.getFullPathName(), {});
#endif
}
