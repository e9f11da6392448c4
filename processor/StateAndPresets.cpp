#include "PluginProcessorBase.h"
#include "PresetFile.h"
#include "StateNumbers.h"
#include "StateText.h"

#include <cmath>
#include <limits>

namespace
{
    const juce::String pluginId { "Tessaly Vorblax" };
    const juce::String pluginVersion { "1.0.0" };

    constexpr juce::uint32 xmlStateMagic = 0x21324356; // "VC2!", as JUCE packs XML state

    constexpr double minInterfaceSize = 0.5;
    constexpr double maxInterfaceSize = 2.0;

    bool isFiniteAsFloat (double value) noexcept
    {
        return std::abs (value) <= (double) std::numeric_limits<float>::max();
    }

    juce::XmlElement* findExtras (juce::XmlElement& xml)
    {
        for (auto* child : xml.getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("Extras"))
                return child;

        return nullptr;
    }

    // Only an absolute path names a file; JUCE would take a relative one from the working folder.
    juce::File fileFromStatePath (const juce::String& path)
    {
        if (juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~'))
            return juce::File (path);

        return {};
    }

    // Before the tree becomes the parameter state: replaceState would reset a parameter that the
    // tree lacks, and would read stored text through a number parser that overflows on long
    // exponents. Every parameter gets a plain number; one without a usable value keeps its current one.
    void storeUsableParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
    {
        static const juce::Identifier idProperty { "id" };
        static const juce::Identifier valueProperty { "value" };

        for (auto* parameter : parameters.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                continue;

            const auto current = (double) parameters.getRawParameterValue (ranged->paramID)->load();
            auto stored = false;

            for (auto child : tree)
            {
                if (child[idProperty].toString() != ranged->paramID)
                    continue;

                stored = true;

                if (child.hasProperty (valueProperty))
                {
                    const auto value = StateNumbers::numericValue (child[valueProperty]);
                    child.setProperty (valueProperty, isFiniteAsFloat (value) ? value : current, nullptr);
                }
            }

            if (! stored)
                tree.appendChild (juce::ValueTree ("PARAM", { { idProperty, ranged->paramID }, { valueProperty, current } }), nullptr);
        }
    }
}

juce::PropertiesFile::Options TessaEffectProcessor::settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaly Vorblax";
    options.filenameSuffix = ".settings";
    options.folderName = "Brenvoltic" + juce::File::getSeparatorString() + product::fileName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File TessaEffectProcessor::getLastPreset() const
{
    const juce::SpinLock::ScopedLockType lock (lastPresetLock);
    return lastPreset;
}

void TessaEffectProcessor::setLastPreset (const juce::File& file)
{
    const juce::SpinLock::ScopedLockType lock (lastPresetLock);
    lastPreset = file;
}

juce::ValueTree TessaEffectProcessor::getModDataCopy() const
{
    const juce::SpinLock::ScopedLockType lock (modDataLock);
    return modData.createCopy();
}

void TessaEffectProcessor::replaceModData (const juce::ValueTree& source)
{
    const juce::SpinLock::ScopedLockType lock (modDataLock);
    modData.copyPropertiesFrom (source, nullptr);
}

std::unique_ptr<juce::XmlElement> TessaEffectProcessor::getStateAsXml()
{
    auto state = valueTreeState.copyState();
    state.addChild (getModDataCopy(), 0, nullptr);

    auto xml = state.createXml();
    auto* extras = xml->createNewChildElement ("Extras");
    extras->setAttribute ("ModRateMode", modRateMode.load());
    extras->setAttribute ("ModDirection", modDirection.load());
    extras->setAttribute ("LastPreset", getLastPreset().getFullPathName());
    extras->setAttribute ("PluginVersion", pluginVersion);
    extras->setAttribute ("PluginID", pluginId);
    extras->setAttribute ("FactoryContent", factoryContent.load() ? 1 : 0);
    return xml;
}

void TessaEffectProcessor::replaceStateWithXml (juce::XmlElement& xml, bool fromPresetFile)
{
    auto* extras = findExtras (xml);

    if (extras == nullptr || extras->getStringAttribute ("PluginID") != pluginId)
        return;

    if (! fromPresetFile && extras->hasAttribute ("LastPreset"))
        setLastPreset (fileFromStatePath (extras->getStringAttribute ("LastPreset")));

    if (extras->hasAttribute ("FactoryContent"))
        factoryContent.store (extras->getBoolAttribute ("FactoryContent"));

    if (extras->hasAttribute ("OverSampling"))
        setOversamplingCode (StateNumbers::readInteger (extras->getStringAttribute ("OverSampling")));

    if (extras->hasAttribute ("ModPositionSync"))
        modPositionSync.store (extras->getBoolAttribute ("ModPositionSync"));

    if (extras->hasAttribute ("ModRateMode"))
        modRateMode.store (ModRateMode::fromStored (StateNumbers::readInteger (extras->getStringAttribute ("ModRateMode"))));

    if (extras->hasAttribute ("ModDirection"))
        modDirection.store (ModDirection::fromStored (StateNumbers::readInteger (extras->getStringAttribute ("ModDirection"))));

    if (extras->hasAttribute ("InterfaceSize"))
    {
        const auto size = StateNumbers::readDouble (extras->getStringAttribute ("InterfaceSize"));

        if (std::isfinite (size))
            interfaceSize = (float) juce::jlimit (minInterfaceSize, maxInterfaceSize, size);
    }

    xml.removeChildElement (extras, true);

    auto tree = juce::ValueTree::fromXml (xml);

    if (auto storedPath = tree.getChildWithName (ModPathFormat::treeType); storedPath.isValid())
    {
        tree.removeChild (storedPath, nullptr);

        if (const auto path = ModPathFormat::readStoredPath (storedPath); path.isValid())
            replaceModData (path);
    }

    storeUsableParameterValues (tree, valueTreeState);
    valueTreeState.replaceState (tree);

    generateModPath (ModDirection::closesPath (modDirection.load()));

    modSettingsPending.store (true);
    frameworkParameterListener.changePending.store (true);
    effectParameterListener.changePending.store (true);
    controlsNeedReset.store (true);
    loadedPresetChanged.store (true);
}

void TessaEffectProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = getStateAsXml();

    if (auto* extras = findExtras (*xml))
    {
        extras->setAttribute ("OverSampling", getOversamplingCode());
        extras->setAttribute ("ModPositionSync", modPositionSync.load() ? 1 : 0);
        extras->setAttribute ("InterfaceSize", (double) interfaceSize);
    }

    copyXmlToBinary (*xml, destData);
}

void TessaEffectProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != xmlStateMagic)
        return;

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length < 1)
        return;

    const auto numBytes = juce::jmin ((size_t) length, (size_t) sizeInBytes - 8);

    if (auto xml = StateText::parse (bytes + 8, numBytes))
        replaceStateWithXml (*xml, false);
}

void TessaEffectProcessor::loadPreset (juce::File file)
{
    if (! file.existsAsFile())
        return;

    auto xml = PresetFile::parse (file);

    if (xml == nullptr)
        return;

    replaceStateWithXml (*xml, true);
    setLastPreset (file);
}

bool TessaEffectProcessor::writePresetFile (const juce::XmlElement& state, const juce::File& file)
{
    if (file.getParentDirectory().createDirectory().failed())
        return false;

    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = true;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return state.writeTo (file, format);
}
