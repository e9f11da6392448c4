#include "PluginProcessorBase.h"
#include "PresetFile.h"
#include "StateNumbers.h"
#include "StateText.h"

#include <cmath>
#include <limits>
#include <vector>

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

    // No file system names a longer path (Windows allows 32767 characters). A longer one could
    // also outgrow the read limit when written again: the state writes every character outside
    // ASCII, and a few inside it, as a reference of up to ten bytes.
    constexpr int maxPresetPathLength = 32767;

    // Only an absolute path names a file; JUCE would take a relative one from the working folder.
    juce::File fileFromStatePath (const juce::String& path)
    {
        if (juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~') && path.length() <= maxPresetPathLength)
            return juce::File (path);

        return {};
    }

    // The parameter state to take over from a stored tree: one "PARAM" child per parameter, with
    // its id and value, and nothing else, so that whatever the stored tree held besides is not
    // written into every later state. A parameter takes the last child with its id, as the
    // parameter tree itself would, in that child's place. Its value is stored as the value the
    // parameter will hold (limited, snapped to its steps): the parameter tree writes a value back
    // only when the parameter changes, so anything else would be written as it was read. It keeps
    // its current value when the child holds no usable number (replaceState's own reading of text
    // overflows on long exponents) or when no child has its id (replaceState would reset it), and
    // takes its default when the child has no value at all.
    juce::ValueTree usableParameterState (const juce::ValueTree& stored, juce::AudioProcessorValueTreeState& parameters)
    {
        static const juce::Identifier parameterType { "PARAM" };
        static const juce::Identifier idProperty { "id" };
        static const juce::Identifier valueProperty { "value" };

        auto usableChild = [&] (const juce::String& id, const juce::ValueTree& child)
        {
            auto* parameter = parameters.getParameter (id);
            auto value = (double) parameters.getRawParameterValue (id)->load();

            if (child.isValid() && ! child.hasProperty (valueProperty))
            {
                value = parameter->convertFrom0to1 (parameter->getDefaultValue());
            }
            else if (child.isValid())
            {
                const auto storedValue = StateNumbers::numericValue (child[valueProperty]);

                if (isFiniteAsFloat (storedValue))
                    value = parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) storedValue));
            }

            return juce::ValueTree (parameterType, { { idProperty, id }, { valueProperty, value } });
        };

        juce::StringArray taken;
        std::vector<juce::ValueTree> children;

        for (auto i = stored.getNumChildren(); --i >= 0;)
        {
            const auto child = stored.getChild (i);
            const auto id = child[idProperty].toString();

            if (parameters.getParameter (id) != nullptr && ! taken.contains (id))
            {
                taken.add (id);
                children.insert (children.begin(), usableChild (id, child));
            }
        }

        juce::ValueTree state (parameters.state.getType());

        for (const auto& child : children)
            state.appendChild (child, nullptr);

        for (auto* parameter : parameters.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ! taken.contains (ranged->paramID))
                state.appendChild (usableChild (ranged->paramID, {}), nullptr);

        return state;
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

    valueTreeState.replaceState (usableParameterState (tree, valueTreeState));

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
