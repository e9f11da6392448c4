#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable for the lifetime of the object and puts the previous value back.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* variableName, const juce::String& value) : name (variableName)
    {
        if (const auto* old = std::getenv (variableName))
            previous = std::string (old);

        setenv (variableName, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous)
            setenv (name.c_str(), previous->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

// A fresh temporary folder that is deleted with everything in it at the end.
class ScopedTemporaryFolder
{
public:
    ScopedTemporaryFolder()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("tv-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {});
        folder.createDirectory();
    }

    ~ScopedTemporaryFolder()
    {
        makeWritable (folder);
        folder.deleteRecursively();
    }

    const juce::File& get() const { return folder; }

private:
    // A test may leave a folder read-only; deleting its content needs write access again.
    static void makeWritable (const juce::File& f)
    {
        if (! f.isDirectory())
            return;

        f.setReadOnly (false, false);
        for (const auto& child : f.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
            makeWritable (child);
    }

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedTemporaryFolder)
};

// The plug-in's folders moved into a temporary folder: HOME (and with it the user preset folder and
// the settings file) at <temp>/home, the factory presets at <temp>/factory (created empty).
class IsolatedPresetFolders
{
public:
    IsolatedPresetFolders()
        : home (root.get().getChildFile ("home")),
          factory (root.get().getChildFile ("factory")),
          homeVariable ("HOME", home.getFullPathName()),
          factoryVariable ("TESSALY_VORBLAX_FACTORY_PRESETS", factory.getFullPathName())
    {
        home.createDirectory();
        factory.createDirectory();
    }

    juce::File userFolder() const
    {
        return home.getChildFile ("Documents").getChildFile ("Brenvoltic").getChildFile ("Tessaly Vorblax").getChildFile ("Presets");
    }

private:
    ScopedTemporaryFolder root;

public:
    const juce::File home;
    const juce::File factory;

private:
    ScopedEnvironmentVariable homeVariable;
    ScopedEnvironmentVariable factoryVariable;

    JUCE_DECLARE_NON_COPYABLE (IsolatedPresetFolders)
};
