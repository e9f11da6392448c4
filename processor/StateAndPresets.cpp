#include "PluginProcessorBase.h"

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

std::unique_ptr<juce::XmlElement> TessaEffectProcessor::getStateAsXml()
{
    return valueTreeState.copyState().createXml();
}

void TessaEffectProcessor::replaceStateWithXml (juce::XmlElement&, bool)
{
}

void TessaEffectProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void TessaEffectProcessor::setStateInformation (const void*, int)
{
}

void TessaEffectProcessor::loadPreset (juce::File)
{
}
