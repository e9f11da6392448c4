/*
 * Tests how a processor's state travels through host blocks and preset files. Most tests take the
 * XML of a source processor set to distinctive values, edit it, wrap it as a host block or write
 * it to a file, and load it into another instance. They then compare values, paths, flags or the
 * complete rewritten state: an accepted state raises loadedPresetChanged, while a refused host
 * block must leave both state and flags as they were. Flags are therefore cleared just before a
 * load whose flags are checked. Further tests cover the limits of the reader, the shipped factory
 * presets and the settings file.
 */
#include "effect/PluginProcessor.h"
#include "support/HostStates.h"
#include "support/ParameterSetting.h"
#include "support/PassThroughProcessor.h"
#include "support/ScopedEnvironment.h"
#include "support/StateRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace juce
{
    // JUCE's own Linux plug-in clients pump the message queue through this; modal loops are off here.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    using Nodes = std::vector<juce::Point<double>>;

    // Used both for setting values and for comparing with the stored ids, so a new parameter
    // belongs here as well.
    const juce::StringArray allParameterIds { "mainOn", "mainIn", "mix", "mainOut", "modOn", "modRate", "mode",
                                              "RM", "drive", "freq", "mod", "tone", "fbk" };

    using TestSupport::distinctValues;

    // Reads the value in real units, not normalised: drive is 81.5 here, not 0.815.
    float valueOf (TessaEffectProcessor& processor, const juce::String& id)
    {
        return processor.valueTreeState.getRawParameterValue (id)->load();
    }

    using TestSupport::setParameter;

    // Changes only the stored path. The points that the audio thread plays are not generated from
    // it here.
    void setPath (TessaEffectProcessor& processor, const Nodes& nodes)
    {
        ModPathFormat::writeNodes (processor.modData, nodes);
    }

    Nodes pathOf (const TessaEffectProcessor& processor)
    {
        Nodes nodes;
        const auto& path = processor.modData;

        // As stored, in double precision: readNodes gives the played floats.
        for (int i = 0, size = ModPathFormat::readNodeCount (path); i < size; ++i)
            nodes.push_back ({ ModPathFormat::coordinateValue (path[ModPathFormat::xProperty (i)]),
                               ModPathFormat::coordinateValue (path[ModPathFormat::yProperty (i)]) });

        return nodes;
    }

    // Tells whether a load has taken effect: the distinct drive is 81.5, while the default is 50
    // and giveOwnState sets 30, both far outside the tolerance.
    bool hasDistinctDrive (TessaEffectProcessor& processor)
    {
        return std::abs (valueOf (processor, "drive") - distinctValues.at ("drive")) < 1.0e-3f;
    }

    // Has to name the same five flags as anyFlagRaised; one missing here would make a test report
    // a flag that was raised during the setup.
    void clearFlags (TessaEffectProcessor& processor)
    {
        processor.modSettingsPending = false;
        processor.frameworkParameterListener.changePending = false;
        processor.effectParameterListener.changePending = false;
        processor.controlsNeedReset = false;
        processor.loadedPresetChanged = false;
    }

    bool anyFlagRaised (const TessaEffectProcessor& processor)
    {
        return processor.modSettingsPending || processor.frameworkParameterListener.changePending
            || processor.effectParameterListener.changePending || processor.controlsNeedReset
            || processor.loadedPresetChanged;
    }

    using TestSupport::hostBlock;
    using TestSupport::textOf;

    void applyHostBlock (TessaEffectProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock hostStateOf (TessaEffectProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // A processor whose every stored value differs from the defaults and from distinctValues.
    void giveOwnState (TessaEffectProcessor& processor)
    {
        // The continuous parameters go to 30 % of their travel, which gives 30 for drive. The two
        // choice parameters get an index instead, 1 and 2.
        for (const auto& id : allParameterIds)
            setParameter (processor, id, id == "mode" ? 1.0f : id == "modRate" ? 2.0f : processor.valueTreeState.getParameter (id)->getNormalisableRange().convertFrom0to1 (0.3f));

        // Four nodes, against three in the distinct state, so a load that replaces only part of
        // the path can be seen.
        setPath (processor, { { 0.1, 0.2 }, { 0.3, 0.4 }, { 0.5, 0.6 }, { 0.7, 0.8 } });
        processor.modDirection = ModDirection::backward;
        processor.modRateMode = ModRateMode::path;
        processor.modPositionSync = true;
        processor.interfaceSize = 0.75f;
        processor.factoryContent = true;
        processor.setLastPreset (juce::File ("/presets/Mine.brvx"));
    }

    // A processor set to distinctValues, whose state would visibly change another one.
    void giveDistinctState (TessaEffectProcessor& processor)
    {
        for (const auto& [id, value] : distinctValues)
            setParameter (processor, id, value);

        setPath (processor, { { 0.9, 0.1 }, { 0.2, 0.8 }, { 0.6, 0.6 } });
        processor.modDirection = ModDirection::bounce;
        processor.modRateMode = ModRateMode::link;
        processor.modPositionSync = false;
        processor.interfaceSize = 1.25f;
        processor.factoryContent = false;
        processor.setLastPreset (juce::File ("/elsewhere/Theirs.brvx"));
    }

    // Builds a new tree on each call, so a test may edit its copy without affecting others. It
    // comes from getStateAsXml and so lacks the settings that only the host state carries, such as
    // OverSampling.
    std::unique_ptr<juce::XmlElement> distinctStateXml()
    {
        PassThroughProcessor source;
        giveDistinctState (source);
        return source.getStateAsXml();
    }

    // The reference points into the given tree, so it lives only as long as that tree, and the
    // element must be present.
    juce::XmlElement& extrasOf (juce::XmlElement& xml)
    {
        return *xml.getChildByName ("Extras");
    }

    // Runs the message queue by hand, since no message loop is running in a test. The condition is
    // tested before each dispatch, so it returns at once when already met; on a timeout it simply
    // returns, and the caller has to check the result.
    void pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        // With an empty queue the dispatch returns immediately, so the short sleep keeps the wait
        // from using a whole core.
        while (! done() && juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (5);
    }
}

TEST (StateAndPresets, HostStateRestoresEverythingInANewInstance)
{
    PassThroughProcessor source;
    giveDistinctState (source);
    // Code 7 stands for index 3 with linear phase, which is a factor of 8 once the target is
    // prepared.
    source.setOversamplingCode (7);

    PassThroughProcessor target;
    // Prepared before the load, because the over-sampling factor only follows the index in a
    // processor that has been prepared.
    target.prepareToPlay (48000.0, 256);
    // Comes after the preparation, so a flag found raised at the end is the work of the load.
    clearFlags (target);
    applyHostBlock (target, hostStateOf (source));

    for (const auto& id : allParameterIds)
        EXPECT_NEAR (valueOf (target, id), distinctValues.at (id), 1.0e-3f) << id;

    EXPECT_EQ (pathOf (target), (Nodes { { 0.9, 0.1 }, { 0.2, 0.8 }, { 0.6, 0.6 } }));
    EXPECT_EQ (target.modDirection.load(), ModDirection::bounce);
    EXPECT_EQ (target.modRateMode.load(), ModRateMode::link);
    EXPECT_EQ (target.oversamplingIndex, 3);
    EXPECT_TRUE (target.oversamplingLinearPhase);
    EXPECT_EQ (target.oversamplingFactor, 8);
    EXPECT_FALSE (target.modPositionSync.load());
    EXPECT_FLOAT_EQ (target.interfaceSize, 1.25f);
    EXPECT_EQ (target.getLastPreset(), juce::File ("/elsewhere/Theirs.brvx"));
    EXPECT_FALSE (target.factoryContent.load());

    EXPECT_TRUE (target.modSettingsPending.load());
    EXPECT_TRUE (target.frameworkParameterListener.changePending.load());
    EXPECT_TRUE (target.effectParameterListener.changePending.load());
    EXPECT_TRUE (target.controlsNeedReset.load());
    EXPECT_TRUE (target.loadedPresetChanged.load());

    // Comparing the complete blocks also covers fields that are not named above.
    EXPECT_EQ (hostStateOf (target), hostStateOf (source));
}

TEST (StateAndPresets, CharactersTheWriterEscapesAreReadBack)
{
    // The literal is split after \x9f because a hex escape takes in as many hex digits as follow,
    // and the letter e would be read as one. The path mixes accented letters, markup characters, a
    // tab, a control character, an emoji and a line break.
    const auto path = juce::File (juce::String::fromUTF8 ("/presets/Gr\xc3\xbc\xc3\x9f" "e\t&<\"'>\x01\xf0\x9f\x8e\xb8 line one\r\nline two.brvx"));

    PassThroughProcessor source;
    source.setLastPreset (path);

    PassThroughProcessor target;
    applyHostBlock (target, hostStateOf (source));

    EXPECT_TRUE (target.loadedPresetChanged.load());
    EXPECT_EQ (target.getLastPreset(), path);
}

// Repeats the round trip with the real product, whose over-sampling index starts at 1, to show
// that the state format does not depend on the test processor.
TEST (StateAndPresets, ProductRestoresItsOwnHostState)
{
    TysAudioProcessor source;
    giveDistinctState (source);

    TysAudioProcessor target;
    applyHostBlock (target, hostStateOf (source));

    EXPECT_EQ (hostStateOf (target), hostStateOf (source));
    EXPECT_NEAR (valueOf (target, "drive"), 81.5f, 1.0e-3f);
    EXPECT_EQ (target.oversamplingIndex, 1);
}

TEST (StateAndPresets, HostBlockIsJucesXmlLayoutOnOneLine)
{
    PassThroughProcessor processor;
    giveDistinctState (processor);
    processor.setOversamplingCode (6);

    juce::MemoryBlock block;
    // The block starts out large and filled with a pattern, so the call must replace the old
    // content and shrink the block, not append or leave a tail.
    block.setSize (100000);
    block.fillWith (0xee);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length field leaves out nine bytes: four of magic, four of the length itself and the
    // zero that ends the text.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = textOf (block);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.endsWith ("FactoryContent=\"0\" OverSampling=\"6\" ModPositionSync=\"0\" InterfaceSize=\"1.25\"/></Parameters>"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The count is the path first, then thirteen parameters, then Extras as the last child.
    ASSERT_EQ (xml->getNumChildElements(), 15);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), ModPathFormat::treeType.toString());

    juce::StringArray storedIds;

    for (int i = 1; i <= 13; ++i)
    {
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), "PARAM");
        storedIds.add (xml->getChildElement (i)->getStringAttribute ("id"));
    }

    // Both lists are sorted because the order of the PARAM elements is not part of the format
    // tested here; only the set of ids is.
    storedIds.sort (false);
    auto expectedIds = allParameterIds;
    expectedIds.sort (false);
    EXPECT_EQ (storedIds, expectedIds);

    auto* extras = xml->getChildElement (14);
    EXPECT_EQ (extras->getTagName(), "Extras");
    const juce::StringArray expectedAttributes { "ModRateMode", "ModDirection", "LastPreset", "PluginVersion", "PluginID",
                                                 "FactoryContent", "OverSampling", "ModPositionSync", "InterfaceSize" };
    // Fatal, so the loop over the expected names does not go beyond the attributes that exist.
    // Their order is fixed too, since the names are compared by index.
    ASSERT_EQ (extras->getNumAttributes(), expectedAttributes.size());

    for (int i = 0; i < expectedAttributes.size(); ++i)
        EXPECT_EQ (extras->getAttributeName (i), expectedAttributes[i]);

    EXPECT_EQ (extras->getStringAttribute ("LastPreset"), "/elsewhere/Theirs.brvx");
    EXPECT_EQ (extras->getStringAttribute ("PluginVersion"), "1.0.0");
    EXPECT_EQ (extras->getStringAttribute ("PluginID"), "Tessaly Vorblax");
}

// The size must appear as 1.0 and not as 1, so the text has to follow the number format of JUCE's
// XML writer.
TEST (StateAndPresets, DefaultInterfaceSizeIsWrittenAsTheXmlLibraryWritesOne)
{
    PassThroughProcessor processor;
    EXPECT_TRUE (textOf (hostStateOf (processor)).contains ("InterfaceSize=\"1.0\""));
}

TEST (StateAndPresets, PresetFileIsTheStateWithHeaderWrappingAtSixtyAndCrLf)
{
    ScopedTemporaryFolder temporary;
    PassThroughProcessor processor;
    // These coordinates are exact in binary, so they print in a few digits and the expected text
    // can be written out by hand.
    setPath (processor, { { 0.25, 0.5 }, { 0.75, 0.125 } });
    processor.setLastPreset ({});
    processor.modDirection = ModDirection::forward;
    processor.modRateMode = ModRateMode::path;
    processor.factoryContent = true;

    const auto file = temporary.get().getChildFile ("Category").getChildFile ("[Blaster] Exact.brvx");
    ASSERT_TRUE (TessaEffectProcessor::writePresetFile (*processor.getStateAsXml(), file));

    juce::String expected;
    expected << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
             << "\r\n"
             << "<Parameters>\r\n"
             << "  <ModData size=\"2\" X0=\"0.25\" Y0=\"0.5\" X1=\"0.75\" Y1=\"0.125\"/>\r\n";

    // The parameter lines are copied from the state, because their order is not fixed; the layout
    // around them is what the test spells out.
    auto stateXml = processor.getStateAsXml();

    for (auto* param : stateXml->getChildWithTagNameIterator ("PARAM"))
        expected << "  <PARAM id=\"" << param->getStringAttribute ("id") << "\" value=\"" << param->getStringAttribute ("value") << "\"/>\r\n";

    // The attributes are counted with their leading blanks: the first three take 47 characters and
    // PluginVersion brings the line to 69. Having passed 60, the writer breaks before PluginID and
    // indents it to stand under the first attribute. The three settings that belong only to the
    // host state are absent.
    expected << "  <Extras ModRateMode=\"0\" ModDirection=\"0\" LastPreset=\"\" PluginVersion=\"1.0.0\"\r\n"
             << "          PluginID=\"Tessaly Vorblax\" FactoryContent=\"1\"/>\r\n"
             << "</Parameters>\r\n";

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written.toString(), expected);
    // Makes sure that the loop above really collected parameter lines, and that a whole number is
    // stored with a decimal.
    EXPECT_TRUE (expected.contains ("<PARAM id=\"drive\" value=\"50.0\"/>\r\n"));
}

TEST (StateAndPresets, ExtrasTagIgnoresCaseButPluginIdAttributeDoesNot)
{
    // Each case edits the Extras element of a valid state, so the change of letter case is the
    // only difference from a state that loads.
    struct Case { const char* what; std::function<void (juce::XmlElement&)> edit; bool accepted; };
    const Case cases[] {
        { "Extras in small letters", [] (juce::XmlElement& extras) { extras.setTagName ("extras"); }, true },
        { "Extras in capitals", [] (juce::XmlElement& extras) { extras.setTagName ("EXTRAS"); }, true },
        { "PluginID in small letters", [] (juce::XmlElement& extras)
          {
              // The attribute is removed before the differently written one is added, so the
              // element does not carry both.
              extras.removeAttribute ("PluginID");
              extras.setAttribute ("pluginid", "Tessaly Vorblax");
          }, false },
        { "PluginID in capitals", [] (juce::XmlElement& extras)
          {
              extras.removeAttribute ("PluginID");
              extras.setAttribute ("PLUGINID", "Tessaly Vorblax");
          }, false },
    };

    for (const auto& c : cases)
    {
        PassThroughProcessor processor;
        clearFlags (processor);
        auto xml = distinctStateXml();
        c.edit (extrasOf (*xml));
        applyHostBlock (processor, hostBlock (xml->toString()));

        EXPECT_EQ (processor.loadedPresetChanged.load(), c.accepted) << c.what;
        EXPECT_EQ (hasDistinctDrive (processor), c.accepted) << c.what;
        // Direction 2 is bounce, the value in the distinct state, so this shows whether the Extras
        // were read and not only the parameters.
        EXPECT_EQ (processor.modDirection.load() == 2, c.accepted) << c.what;
    }
}

TEST (StateAndPresets, PresetKeepsTheCurrentOverSamplingSyncAndInterfaceSize)
{
    ScopedTemporaryFolder temporary;
    const auto file = temporary.get().getChildFile ("Preset.brvx");
    ASSERT_TRUE (TessaEffectProcessor::writePresetFile (*distinctStateXml(), file));

    PassThroughProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.setOversamplingCode (6);
    processor.modPositionSync = true;
    processor.interfaceSize = 1.5f;
    // Taken after the over-sampling has been set, so only a rebuild caused by loading the preset
    // would change the count.
    const auto rebuilds = processor.prepareCalls;

    processor.loadPreset (file);

    EXPECT_NEAR (valueOf (processor, "drive"), 81.5f, 1.0e-3f);
    // Code 6 is index 2 with linear phase. A preset does not store the code, so the index must
    // stay where the user had it.
    EXPECT_EQ (processor.oversamplingIndex, 2);
    EXPECT_TRUE (processor.oversamplingLinearPhase);
    EXPECT_EQ (processor.prepareCalls, rebuilds);
    EXPECT_TRUE (processor.modPositionSync.load());
    EXPECT_FLOAT_EQ (processor.interfaceSize, 1.5f);
}

TEST (StateAndPresets, StateWithoutModDataKeepsThePath)
{
    PassThroughProcessor processor;
    setPath (processor, { { 0.1, 0.1 }, { 0.9, 0.9 } });

    auto xml = distinctStateXml();
    // The element is removed and deleted, so the state has no path at all, which is not the same
    // as a path with zero nodes.
    xml->removeChildElement (xml->getChildByName (ModPathFormat::treeType), true);
    applyHostBlock (processor, hostBlock (xml->toString()));

    EXPECT_NEAR (valueOf (processor, "drive"), 81.5f, 1.0e-3f);
    // The parameters are taken while the path stays, so a missing path neither refuses the state
    // nor clears what is there.
    EXPECT_EQ (pathOf (processor), (Nodes { { 0.1, 0.1 }, { 0.9, 0.9 } }));
}

TEST (StateAndPresets, StateWithAShorterPathReplacesAllOfIt)
{
    PassThroughProcessor processor;
    setPath (processor, { { 0.1, 0.1 }, { 0.2, 0.2 }, { 0.3, 0.3 }, { 0.4, 0.4 }, { 0.5, 0.5 } });
    // A property outside the format, added to show that the old tree is replaced and not merged
    // with the new one.
    processor.modData.setProperty ("Tag", "kept only when stored", nullptr);

    applyHostBlock (processor, hostBlock (distinctStateXml()->toString()));

    EXPECT_EQ (pathOf (processor), (Nodes { { 0.9, 0.1 }, { 0.2, 0.8 }, { 0.6, 0.6 } }));
    // Seven is the size plus an X and a Y for each of three nodes. Nodes 3 and 4 of the old path
    // must be gone as well, or a later save would write them again.
    EXPECT_EQ (processor.modData.getNumProperties(), 7);
    EXPECT_FALSE (processor.modData.hasProperty (ModPathFormat::xProperty (3)));
}

TEST (StateAndPresets, LoadedPathIsHandedToTheAudioThreadClosedForLoop)
{
    for (const auto direction : { 0, 1, 2, 3 })
    {
        PassThroughProcessor processor;
        auto xml = distinctStateXml();
        extrasOf (*xml).setAttribute ("ModDirection", direction);
        // Cleared after construction, so it is the load that has to raise it.
        processor.modPathPending = false;

        applyHostBlock (processor, hostBlock (xml->toString()));

        EXPECT_TRUE (processor.modPathPending.load()) << direction;
        // For loop, direction 3, the first node is repeated at the end: three stored nodes become
        // four playback points. The other directions play the three as they are.
        EXPECT_EQ (processor.modPointCount.load(), direction == 3 ? 4 : 3) << direction;
    }
}

TEST (StateAndPresets, ParameterWithoutStoredEntryKeepsItsCurrentValue)
{
    PassThroughProcessor processor;
    // Neither value is the default of 50 or the stored one, so keeping, resetting and loading give
    // three different results.
    setParameter (processor, "drive", 80.0f);
    setParameter (processor, "tone", 90.0f);

    auto xml = distinctStateXml();

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (param->getStringAttribute ("id") == "drive")
        {
            xml->removeChildElement (param, true);
            // The loop has to end here, because removing the element takes away what the iterator
            // stands on. The next loop removes only an attribute and may go on.
            break;
        }
    }

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "tone")
            param->removeAttribute ("value");

    applyHostBlock (processor, hostBlock (xml->toString()));

    EXPECT_FLOAT_EQ (valueOf (processor, "drive"), 80.0f);
    // An entry without a value is not the same as no entry: tone goes to its default of 50 instead
    // of keeping 90, while drive, whose entry is gone, keeps 80.
    EXPECT_FLOAT_EQ (valueOf (processor, "tone"), 50.0f);
    EXPECT_NEAR (valueOf (processor, "freq"), 12.75f, 1.0e-3f);

    // The kept value is also what the next save stores.
    PassThroughProcessor later;
    applyHostBlock (later, hostStateOf (processor));
    EXPECT_FLOAT_EQ (valueOf (later, "drive"), 80.0f);
}

// The file that was opened decides the last preset. A stored path may come from another place or
// computer, so it must not win over the real one.
TEST (StateAndPresets, LoadedUserPresetIsTheLastPresetWhateverItStores)
{
    ScopedTemporaryFolder temporary;
    const auto file = temporary.get().getChildFile ("[Nuke] Saved Elsewhere.brvx");
    auto xml = distinctStateXml();
    extrasOf (*xml).setAttribute ("LastPreset", "/some/other/place.brvx");
    ASSERT_TRUE (TessaEffectProcessor::writePresetFile (*xml, file));

    PassThroughProcessor processor;
    processor.factoryContent = true;
    processor.loadPreset (file);

    EXPECT_EQ (processor.getLastPreset(), file);
    // The distinct state carries FactoryContent 0, so the flag set to true before the load has to
    // be replaced.
    EXPECT_FALSE (processor.factoryContent.load());
    EXPECT_TRUE (processor.loadedPresetChanged.load());
}

TEST (StateAndPresets, PresetFilesOfAnyLayoutAreReadAndBadOnesChangeNothing)
{
    ScopedTemporaryFolder temporary;
    const auto state = distinctStateXml();
    const auto wrapped = state->toString();

    auto foreign = distinctStateXml();
    extrasOf (*foreign).setAttribute ("PluginID", "Some Other Plugin");

    // Writes the little-endian byte order mark and then one 16-bit unit per character. That is
    // enough because the state's text is plain ASCII; characters outside the 16-bit range would
    // need surrogate pairs.
    auto utf16 = [] (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) 0xff);
        out.writeByte ((char) 0xfe);

        for (auto c : text)
            out.writeShort ((short) c);

        return out.getMemoryBlock();
    };

    auto bytesOf = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    auto withBom = [] (const juce::String& text) { return juce::String::fromUTF8 ("\xef\xbb\xbf") + text; };

    // A preset of another plug-in is the middle case: its path is remembered as the last preset,
    // but nothing in it is applied. A file that cannot be read as XML does not even change the
    // path.
    enum Outcome { accepted, onlyLastPreset, nothing };
    // No content means that the file is not created, unlike a present but empty block, which makes
    // an empty file.
    struct Case { const char* what; const char* fileName; std::optional<juce::MemoryBlock> content; Outcome outcome; };
    const Case cases[] {
        { "lines wrapped, CR LF", "a.brvx", bytesOf (wrapped), accepted },
        { "LF line ends", "b.brvx", bytesOf (wrapped.replace ("\r\n", "\n")), accepted },
        { "one line", "c.brvx", bytesOf (state->toString (juce::XmlElement::TextFormat().singleLine())), accepted },
        { "other extension", "d.xml", bytesOf (wrapped), accepted },
        { "comments and instructions before the root", "k.brvx",
          bytesOf ("<?xml version=\"1.0\"?>\n<!-- by hand -->\n<?editor x?>\n"
                   + state->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())), accepted },
        { "UTF-8 byte order mark", "e.brvx", bytesOf (withBom (wrapped)), accepted },
        { "UTF-16 with byte order mark", "f.brvx", utf16 (wrapped), accepted },
        { "foreign PluginID", "g.brvx", bytesOf (foreign->toString()), onlyLastPreset },
        { "missing file", "missing.brvx", std::nullopt, nothing },
        { "not XML", "h.brvx", bytesOf ("[Preset]\r\ndrive=81.5\r\n"), nothing },
        { "cut short", "i.brvx", bytesOf (wrapped.substring (0, wrapped.length() / 2)), nothing },
        { "empty", "j.brvx", juce::MemoryBlock(), nothing },
    };

    for (const auto& c : cases)
    {
        const auto file = temporary.get().getChildFile (c.fileName);

        if (c.content.has_value())
        {
            // JUCE deletes the file when it is asked to replace the content with zero bytes, so
            // the empty file has to be made with create.
            ASSERT_TRUE (c.content->isEmpty() ? file.create().wasOk() : file.replaceWithData (c.content->getData(), c.content->getSize()));
        }

        PassThroughProcessor processor;
        // Gives the processor values that differ from the defaults, so a load that resets it to
        // the defaults is noticed too.
        giveOwnState (processor);
        clearFlags (processor);
        const auto before = hostStateOf (processor);

        processor.loadPreset (file);

        EXPECT_EQ (processor.getLastPreset() == file, c.outcome != nothing) << c.what;
        EXPECT_EQ (processor.loadedPresetChanged.load(), c.outcome == accepted) << c.what;
        EXPECT_EQ (hasDistinctDrive (processor), c.outcome == accepted) << c.what;

        if (c.outcome != accepted)
        {
            // Undoes the one change that a foreign preset may make, so the remaining state can be
            // compared byte by byte.
            processor.setLastPreset (juce::File ("/presets/Mine.brvx"));
            EXPECT_EQ (hostStateOf (processor), before) << c.what;
            EXPECT_FALSE (anyFlagRaised (processor)) << c.what;
        }
    }

    PassThroughProcessor processor;
    giveOwnState (processor);
    const auto before = hostStateOf (processor);
    processor.loadPreset (temporary.get());
    EXPECT_EQ (hostStateOf (processor), before) << "a folder";
}

// A refused block must do nothing at all: the state is the same to the byte, no flag goes up and
// the product is not prepared again. The cases run from broken headers through broken XML to
// well-formed states that go beyond a limit of the reader.
TEST (StateAndPresets, BadHostBlocksChangeNothing)
{
    const auto valid = distinctStateXml()->toString();

    // Applies one edit to a new copy of the valid state, so each case differs from an acceptable
    // one in a single respect.
    auto edited = [] (std::function<void (juce::XmlElement&)> edit)
    {
        auto xml = distinctStateXml();
        edit (*xml);
        return xml->toString();
    };

    auto withPluginId = [&] (const juce::String& id)
    {
        return edited ([id] (juce::XmlElement& xml) { extrasOf (xml).setAttribute ("PluginID", id); });
    };

    // Adds the levels inside the root element, so a depth of 256 makes 257 levels in all, one more
    // than is accepted.
    auto nested = [&] (int depth)
    {
        const auto inner = juce::String::repeatedString ("<Deep>", depth) + juce::String::repeatedString ("</Deep>", depth);
        return valid.replace ("<Parameters>", "<Parameters>" + inner);
    };

    auto raw = [] (std::initializer_list<juce::uint8> bytes)
    {
        return juce::MemoryBlock (std::data (bytes), bytes.size());
    };

    const auto validBlock = hostBlock (valid);
    // Cuts the finished block without correcting its length field, which then promises more than
    // there is.
    auto truncated = [&] (size_t size) { return juce::MemoryBlock (validBlock.getData(), size); };

    auto wrongMagic = validBlock;
    // Turns the magic from VC2! into VC3!, leaving the length and the text valid.
    static_cast<char*> (wrongMagic.getData())[2] = '3';

    auto invalidUtf8 = hostBlock (valid);
    const auto lastPresetAt = textOf (invalidUtf8).indexOf ("/elsewhere");
    // The eight header bytes come before the text. The character index serves as a byte offset
    // only because the text up to that point is ASCII. The byte 0xff does not occur in valid
    // UTF-8.
    static_cast<juce::uint8*> (invalidUtf8.getData())[8 + (size_t) lastPresetAt] = 0xff;

    // JUCE's entity expansion leaves the reference to itself intact when the declaration comes late.
    const auto selfExpanding = "<?xml version=\"1.0\"?><!DOCTYPE Parameters [<!ENTITY a \"1\"> <!ENTITY b \"2\"> "
                               "<!ENTITY c \"3\"> <!ENTITY e \"<Deep>&e;</Deep>\">]>"
                               + valid.fromFirstOccurrenceOf ("?>", false, false).replace ("<Parameters>", "<Parameters>&e;");

    struct Case { const char* what; juce::MemoryBlock block; };
    // In the path cases 7 is taken off because the path already has seven attributes of its own:
    // the size and three pairs of coordinates. The unknown ones fill the rest, and one more passes
    // the limit.
    const Case cases[] {
        { "no bytes", juce::MemoryBlock() },
        { "eight bytes", truncated (8) },
        { "magic only", raw ({ 'V', 'C', '2', '!' }) },
        { "wrong magic", wrongMagic },
        { "length 0", hostBlock (valid, 0) },
        { "negative length", hostBlock (valid, -5) },
        { "nine bytes with length 1", hostBlock ({}, 1) },
        { "length beyond the data, text cut short", hostBlock (valid.substring (0, 200), 100000) },
        { "block cut short", truncated (validBlock.getSize() / 2) },
        { "not XML", hostBlock ("Tessaly Vorblax, drive 81.5") },
        { "no Extras", hostBlock (edited ([] (juce::XmlElement& xml) { xml.removeChildElement (&extrasOf (xml), true); })) },
        { "PluginID missing", hostBlock (edited ([] (juce::XmlElement& xml) { extrasOf (xml).removeAttribute ("PluginID"); })) },
        { "PluginID empty", hostBlock (withPluginId ({})) },
        { "PluginID of another product", hostBlock (withPluginId ("Tessaly Vorblox")) },
        { "PluginID in other capitals", hostBlock (withPluginId ("TESSALY VORBLAX")) },
        { "PluginID with a trailing blank", hostBlock (withPluginId ("Tessaly Vorblax ")) },
        { "nested past the limit", hostBlock (nested (256)) },
        { "nested a hundred thousand deep", hostBlock (nested (100000)) },
        { "self-expanding entity", hostBlock (selfExpanding) },
        { "character reference at the end", hostBlock ("<Parameters><Extras PluginID=\"Tessaly Vorblax\" ModDirection=\"&#x") },
        { "invalid UTF-8", invalidUtf8 },
        { "unmatched end tag", hostBlock (valid.replace ("</Parameters>", "</Parameter>")) },
        { "processing instruction before text", hostBlock (valid.replace ("<Extras", "<?note?> text <Extras")) },
        { "37,000 path nodes", hostBlock (TestSupport::stateWithPathNodes (37000)) },
        { "60,000 unknown attributes in the path", hostBlock (TestSupport::stateWithUnknownPathAttributes (60000)) },
        { "60,000 unknown elements", hostBlock (TestSupport::stateWithUnknownNames (60000, 0)) },
        { "an element with one attribute too many",
          hostBlock (TestSupport::stateWithUnknownPathAttributes ((int) PlainXmlCheck::maxAttributesPerElement + 1 - 7)) },
        { "one element too many", hostBlock (TestSupport::stateAtTheReaderBounds (1, 0)) },
        { "one attribute too many", hostBlock (TestSupport::stateAtTheReaderBounds (0, 1)) },
    };

    for (const auto& c : cases)
    {
        PassThroughProcessor processor;
        // Prepared first, so that a changed over-sampling setting could cause a rebuild and be
        // seen in the count below.
        processor.prepareToPlay (48000.0, 256);
        // Each case starts from a processor with its own values, so a partly applied state would
        // show against them.
        giveOwnState (processor);
        clearFlags (processor);
        const auto before = hostStateOf (processor);
        const auto rebuilds = processor.prepareCalls;

        applyHostBlock (processor, c.block);

        EXPECT_EQ (hostStateOf (processor), before) << c.what;
        EXPECT_FALSE (anyFlagRaised (processor)) << c.what;
        EXPECT_EQ (processor.prepareCalls, rebuilds) << c.what;
    }
}

TEST (StateAndPresets, BlockReadsOnlyTheDataPresentAndStopsAtItsLength)
{
    const auto valid = distinctStateXml()->toString();

    PassThroughProcessor beyond;
    // The length field claims a gigabyte, but the complete text is present, so the load succeeds
    // on the bytes that are there.
    applyHostBlock (beyond, hostBlock (valid, 1 << 30));
    EXPECT_NEAR (valueOf (beyond, "drive"), 81.5f, 1.0e-3f);

    // Bytes past the length field are not part of the text.
    PassThroughProcessor shorter;
    // The length covers only the valid text. If the unfinished tag after it were read as well, the
    // XML would be broken and the state refused.
    applyHostBlock (shorter, hostBlock (valid + "<trailing", (juce::int32) valid.getNumBytesAsUTF8()));
    EXPECT_NEAR (valueOf (shorter, "drive"), 81.5f, 1.0e-3f);
}

TEST (StateAndPresets, NestingUpToTheLimitIsAccepted)
{
    const auto valid = distinctStateXml()->toString();
    const int depth = 255; // below the root: 256 levels in all
    const auto inner = juce::String::repeatedString ("<Deep>", depth) + juce::String::repeatedString ("</Deep>", depth);

    PassThroughProcessor processor;
    // One level less than the case that is refused among the bad blocks, so the two tests together
    // fix the limit from both sides.
    applyHostBlock (processor, hostBlock (valid.replace ("<Parameters>", "<Parameters>" + inner)));

    EXPECT_TRUE (processor.loadedPresetChanged.load());
    EXPECT_NEAR (valueOf (processor, "drive"), 81.5f, 1.0e-3f);
}

TEST (StateAndPresets, StatesUpToTheReaderBoundsAreAccepted)
{
    // These are the largest states that must still load; one name or one attribute more is refused
    // in the test of bad blocks. When a bound changes, both tests have to follow.
    const std::pair<const char*, juce::String> cases[] {
        { "as many names as the reader takes", TestSupport::stateAtTheReaderBounds() },
        { "a path with as many attributes as an element may have",
          TestSupport::stateWithUnknownPathAttributes ((int) PlainXmlCheck::maxAttributesPerElement - 7) },
        { "text up to the size limit", TestSupport::stateWithALongPresetPath() },
    };

    for (const auto& [what, text] : cases)
    {
        PassThroughProcessor processor;
        clearFlags (processor);
        applyHostBlock (processor, hostBlock (text));
        EXPECT_TRUE (processor.loadedPresetChanged.load()) << what;
    }
}

// What a state carries beyond the format (unknown attributes and elements, nodes past the
// playback points, coordinates under other names) is not kept, so it cannot slow every later
// load or grow every later state; what the format reads is taken as before.
TEST (StateAndPresets, OnlyWhatTheFormatReadsIsKept)
{
    const auto clean = distinctStateXml()->toString();

    // With 16 playback points the last index is 15, so X16 and Y16 lie just past the end, and X07
    // is not the name of node 7. The PARAM inside the unknown element must not set tone, because
    // only direct children of the root count.
    auto junk = clean.replace ("<ModData ", "<ModData Note=\"kept before\" X16=\"0.5\" Y16=\"0.5\" X07=\"0.7\" ")
                    .replace ("<PARAM id=\"drive\"", "<Unknown x=\"1\"><PARAM id=\"tone\" value=\"1\"/></Unknown><PARAM extra=\"1\" id=\"drive\"")
                    .replace ("<Parameters>", "<Parameters version=\"2\">");

    // Many unknown attributes on the path, which would all show up in the property count if the
    // element were copied as a whole.
    for (int i = 0; i < 200; ++i)
        junk = junk.replace ("<ModData ", "<ModData unknown" + juce::String (i) + "=\"1\" ");

    PassThroughProcessor fromClean, fromJunk;
    applyHostBlock (fromClean, hostBlock (clean));
    clearFlags (fromJunk);
    applyHostBlock (fromJunk, hostBlock (junk));

    EXPECT_TRUE (fromJunk.loadedPresetChanged.load());
    // The texts must be equal, so nothing of the additions may survive into the next save.
    EXPECT_EQ (textOf (hostStateOf (fromJunk)), textOf (hostStateOf (fromClean)));
    EXPECT_EQ (fromJunk.modData.getNumProperties(), 7);
}

// Whatever a processor writes after taking in a state, it takes in again exactly: a state near
// the size limit that grew when written (its unknown attributes and elements kept, its
// characters escaped) was once refused when the project was opened again.
TEST (StateAndPresets, StateWrittenAfterAnyAcceptedStateRestoresItExactly)
{
    const auto distinct = distinctStateXml()->toString();
    // In single quotes these characters are legal as they stand. Each becomes six bytes when
    // written, so 200,000 of them grow to 1.2 million bytes if they are kept.
    const auto quotes = juce::String::repeatedString ("\"", 200000);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases {
        { "a processor's own state", hostBlock (distinct) },
        { "as many names as the reader takes", hostBlock (TestSupport::stateAtTheReaderBounds()) },
        { "quotes that the writer escapes in six bytes each, in an unknown element",
          hostBlock (distinct.replace ("<Extras", "<Unknown text='" + quotes + "'/><Extras")) },
        { "the same in the preset path",
          hostBlock (distinct.replace ("LastPreset=\"/elsewhere/Theirs.brvx\"", "LastPreset='/" + quotes + "'")) },
        { "text up to the size limit", hostBlock (TestSupport::stateWithALongPresetPath()) },
        { "coordinates with more digits than the writer prints",
          hostBlock (distinct.replace ("X0=\"0.9\"", "X0=\"0.12345678901234567890123\"").replace ("Y0=\"0.1\"", "Y0=\"1.0000000000000002e-7\"")) },
        { "a parameter given twice", hostBlock (distinct.replace ("<Extras", "<PARAM id=\"drive\" value=\"12.5\"/><Extras")) },
        { "values the parameters cannot hold, or none",
          hostBlock (distinct.replace ("id=\"mainOn\" value=\"0.0\"", "id=\"mainOn\" value=\"2.0\"")
                         .replace ("id=\"mix\" value=\"72.25\"", "id=\"mix\" value=\"72.2549\"")
                         .replace ("<PARAM id=\"mainIn\" value=\"-6.5\"/>", "<PARAM id=\"mainIn\"/>")) },
        { "a preset path that leaves the root", hostBlock (distinct.replace ("/elsewhere/Theirs.brvx", "/../Theirs.brvx")) },
        { "another root element", hostBlock (distinct.replace ("<Parameters>", "<Other>").replace ("</Parameters>", "</Other>")) },
    };

    // Marks where the hand-written cases end: those before this index must be accepted, while the
    // seed files after it may be refused.
    const auto builtCases = cases.size();

    // The fuzz target's seeds, of which some are refused.
    const auto corpus = juce::File (TV_REPOSITORY_PRESET_DIR).getSiblingFile ("tests").getChildFile ("fuzz/corpus/state");

    for (const auto& file : corpus.findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        cases.push_back ({ "seed " + file.getFileName(), block });
    }

    // Fails when no seed was found, as otherwise a wrong folder would go unnoticed.
    ASSERT_GT (cases.size(), builtCases);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& [what, block] = cases[i];

        // Instances that have been running, as in a host: every parameter has moved and the state
        // has been written before, so the parameter tree writes a value back only when its
        // parameter changes.
        PassThroughProcessor loaded, reloaded;
        // The second instance has different values, so anything that the written state fails to
        // restore remains visible as a difference.
        giveOwnState (reloaded);

        for (auto* parameter : loaded.getParameters())
        {
            const auto value = parameter->getValue();
            // Moves the parameter to the far end and back, so it has been changed and yet holds
            // its old value.
            parameter->setValueNotifyingHost (value < 0.5f ? 1.0f : 0.0f);
            parameter->setValueNotifyingHost (value);
        }

        // The results are not needed; the calls are made so that both instances have written their
        // state once before the load.
        hostStateOf (loaded);
        hostStateOf (reloaded);

        clearFlags (loaded);
        applyHostBlock (loaded, block);

        // An accepted state goes through the round trip, where an empty text means no difference
        // was found. A refused one is an error only among the cases written above.
        if (loaded.loadedPresetChanged.load())
            EXPECT_EQ (TestSupport::stateRoundTripFault (loaded, reloaded), "") << what;
        else
            EXPECT_GE (i, builtCases) << what << " is refused";
    }
}

TEST (StateAndPresets, CodesOutOfRangeAreLimitedAndUnusableNumbersIgnored)
{
    // An over-sampling code holds the index and the phase: 0 to 3 are the indices, and 5 to 7 are
    // the indices 1 to 3 with linear phase. Code 4 gives index 0 without linear phase. So 11 is
    // limited to 7 and gives index 3, and -2 is limited to 0. Interface sizes are limited to 0.5
    // to 2, but those that are not finite leave the current size as it is.
    struct Case
    {
        const char* attribute;
        const char* text;
        int modRateMode, modDirection, oversamplingIndex;
        bool linearPhase;
        float interfaceSize;
    };

    // The processor starts from modRateMode 0, modDirection 1, over-sampling code 2, size 0.75.
    const Case cases[] {
        { "ModRateMode", "7", 1, 1, 2, false, 0.75f },
        { "ModRateMode", "-3", 0, 1, 2, false, 0.75f },
        { "ModRateMode", "99999999999999999999", 1, 1, 2, false, 0.75f },
        { "ModDirection", "9", 0, 3, 2, false, 0.75f },
        { "ModDirection", "-1", 0, 0, 2, false, 0.75f },
        { "ModDirection", "-2147483648", 0, 0, 2, false, 0.75f },
        { "ModDirection", "two", 0, 0, 2, false, 0.75f },
        { "OverSampling", "11", 0, 1, 3, true, 0.75f },
        { "OverSampling", "-2", 0, 1, 0, false, 0.75f },
        { "OverSampling", "4", 0, 1, 0, false, 0.75f },
        { "OverSampling", "5", 0, 1, 1, true, 0.75f },
        { "InterfaceSize", "nan", 0, 1, 2, false, 0.75f },
        { "InterfaceSize", "-inf", 0, 1, 2, false, 0.75f },
        { "InterfaceSize", "1e999", 0, 1, 2, false, 0.75f },
        { "InterfaceSize", "1e99999999999", 0, 1, 2, false, 0.75f },
        { "InterfaceSize", "5", 0, 1, 2, false, 2.0f },
        { "InterfaceSize", "0.1", 0, 1, 2, false, 0.5f },
        { "InterfaceSize", "1.5", 0, 1, 2, false, 1.5f },
    };

    for (const auto& c : cases)
    {
        PassThroughProcessor source;
        source.modDirection = 1;
        source.setOversamplingCode (2);
        auto xml = source.getStateAsXml();
        // Sets one attribute to the text of the case, adding it where getStateAsXml did not write
        // it, as for OverSampling and InterfaceSize.
        extrasOf (*xml).setAttribute (c.attribute, c.text);

        PassThroughProcessor processor;
        // Needed for the factor check below, since the factor follows the index only after the
        // processor has been prepared.
        processor.prepareToPlay (48000.0, 64);
        processor.modDirection = 1;
        processor.setOversamplingCode (2);
        processor.interfaceSize = 0.75f;
        applyHostBlock (processor, hostBlock (xml->toString()));

        const auto what = juce::String (c.attribute) + " " + c.text;
        // An odd code must not refuse the whole state: it still counts as loaded, and the other
        // settings keep their values.
        EXPECT_TRUE (processor.loadedPresetChanged.load()) << what;
        EXPECT_EQ (processor.modRateMode.load(), c.modRateMode) << what;
        EXPECT_EQ (processor.modDirection.load(), c.modDirection) << what;
        EXPECT_EQ (processor.oversamplingIndex, c.oversamplingIndex) << what;
        EXPECT_EQ (processor.oversamplingLinearPhase, c.linearPhase) << what;
        EXPECT_EQ (processor.oversamplingFactor, 1 << c.oversamplingIndex) << what;
        EXPECT_FLOAT_EQ (processor.interfaceSize, c.interfaceSize) << what;
    }
}

TEST (StateAndPresets, NumbersThatAreNotFiniteReachNeitherParametersNorPath)
{
    // Puts the given texts into the value of drive and the Y of the second node, and leaves the
    // rest of the distinct state valid.
    auto stateWith = [] (const juce::String& drive, const juce::String& y1)
    {
        auto xml = distinctStateXml();

        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "drive")
                param->setAttribute ("value", drive);

        xml->getChildByName (ModPathFormat::treeType)->setAttribute (ModPathFormat::yProperty (1), y1);
        return xml->toString();
    };

    // The last one, 1e39, is finite as a double but beyond the largest float of about 3.4e38, so
    // it would turn infinite on its way to a parameter.
    for (const auto* bad : { "nan", "-nan", "inf", "-inf", "1e999", "1e99999999999", "1e39" })
    {
        PassThroughProcessor processor;
        setParameter (processor, "drive", 33.0f);
        // This path differs from the stored one at each node, so a path taken over in part would
        // be noticed.
        setPath (processor, { { 0.5, 0.5 }, { 0.6, 0.6 } });

        applyHostBlock (processor, hostBlock (stateWith (bad, bad)));

        EXPECT_TRUE (processor.loadedPresetChanged.load()) << bad;
        EXPECT_FLOAT_EQ (valueOf (processor, "drive"), 33.0f) << bad;
        EXPECT_NEAR (valueOf (processor, "freq"), 12.75f, 1.0e-3f) << bad;
        // One bad coordinate costs the whole stored path, even though its other nodes are valid,
        // and the old path stays. The parameters are judged one by one: drive keeps 33 while freq
        // is loaded.
        EXPECT_EQ (pathOf (processor), (Nodes { { 0.5, 0.5 }, { 0.6, 0.6 } })) << bad;
    }

    // Far off the pad but finite: played as stored.
    PassThroughProcessor processor;
    applyHostBlock (processor, hostBlock (stateWith ("250", "-3.5")));
    // A finite value outside the range is limited: 250 becomes 100. A path coordinate gets no such
    // limit and stays at -3.5.
    EXPECT_FLOAT_EQ (valueOf (processor, "drive"), 100.0f);
    EXPECT_EQ (pathOf (processor)[1], juce::Point<double> (0.2, -3.5));
}

// The size is limited to 0 to 16, also when the number overflows an int, and text that is no
// number counts as 0. Without the limit a huge stored size would drive the loops that read the
// nodes.
TEST (StateAndPresets, NodeCountIsLimitedToThePlaybackPoints)
{
    for (const auto& [stored, expected] : std::vector<std::pair<juce::String, int>> {
             { "2147483647", 16 }, { "-2147483648", 0 }, { "99999999999999999999", 16 }, { "3", 3 }, { "lots", 0 } })
    {
        auto xml = distinctStateXml();
        // Only the count is changed; the three stored nodes stay, so the size and the number of
        // coordinates disagree on purpose.
        xml->getChildByName (ModPathFormat::treeType)->setAttribute (ModPathFormat::sizeProperty, stored);

        PassThroughProcessor processor;
        applyHostBlock (processor, hostBlock (xml->toString()));

        // The stored tree itself has to hold the limited number, because the next save is written
        // from it.
        EXPECT_EQ ((int) processor.modData[ModPathFormat::sizeProperty], expected) << stored;
        EXPECT_LE (processor.modPointCount.load(), TessaEffectProcessor::maxModPoints) << stored;
    }
}

// A relative path, a Windows path or one that begins with ~ gives an empty file instead of being
// resolved against the working folder.
TEST (StateAndPresets, LastPresetIsTakenOnlyFromAnAbsolutePath)
{
    for (const auto& [stored, expected] : std::vector<std::pair<juce::String, juce::File>> {
             { "/presets/Theirs.brvx", juce::File ("/presets/Theirs.brvx") },
             { "", juce::File() },
             { "relative/Theirs.brvx", juce::File() },
             { "C:\\Presets\\Theirs.brvx", juce::File() },
             { "~nobody/Theirs.brvx", juce::File() } })
    {
        auto xml = distinctStateXml();
        extrasOf (*xml).setAttribute ("LastPreset", stored);

        PassThroughProcessor processor;
        // Set beforehand to show that an unusable path clears the last preset instead of leaving
        // the old one in place.
        processor.setLastPreset (juce::File ("/presets/Mine.brvx"));
        applyHostBlock (processor, hostBlock (xml->toString()));

        EXPECT_EQ (processor.getLastPreset(), expected) << stored;
    }
}

TEST (StateAndPresets, EveryFactoryPresetLoadsAndIsAccepted)
{
    const auto folder = juce::File (TV_REPOSITORY_PRESET_DIR);
    // Searches the subfolders too, as the presets are sorted into category folders.
    const auto presets = folder.findChildFiles (juce::File::findFiles, true, "*.brvx");
    ASSERT_FALSE (presets.isEmpty());

    for (const auto& file : presets)
    {
        const auto what = file.getRelativePathFrom (folder);
        // At most two parts, which are a category and a file name: presets may not lie any deeper.
        ASSERT_LE (juce::StringArray::fromTokens (what, "/", "").size(), 2) << what;

        const auto stored = juce::parseXML (file);
        ASSERT_NE (stored, nullptr) << what;
        const auto& extras = extrasOf (*stored);
        // The preset has to be marked as factory content, and LastPreset must be empty so that no
        // path from the computer it was made on is shipped.
        EXPECT_EQ (extras.getStringAttribute ("FactoryContent"), "1") << what;
        EXPECT_EQ (extras.getStringAttribute ("LastPreset"), "") << what;
        // These settings belong to the user's session and appear only in the host state, so a
        // preset must not bring them along.
        EXPECT_FALSE (extras.hasAttribute ("OverSampling") || extras.hasAttribute ("ModPositionSync") || extras.hasAttribute ("InterfaceSize")) << what;

        TysAudioProcessor processor;
        clearFlags (processor);
        // Set to the opposite first, so that the value found after the load must come from the
        // file.
        processor.factoryContent = false;
        processor.loadPreset (file);

        EXPECT_TRUE (processor.loadedPresetChanged.load()) << what;
        EXPECT_TRUE (processor.factoryContent.load()) << what;
        EXPECT_EQ (processor.getLastPreset(), file) << what;
        EXPECT_GE ((int) processor.modData[ModPathFormat::sizeProperty], 2) << what;

        // Compares with the numbers in the file, so a stored value outside its parameter's range
        // fails here, having been limited on loading.
        for (auto* param : stored->getChildWithTagNameIterator ("PARAM"))
            EXPECT_NEAR (valueOf (processor, param->getStringAttribute ("id")), (float) param->getDoubleAttribute ("value"), 1.0e-3f)
                << what << " " << param->getStringAttribute ("id");

        // Ties the file name to the stored mode: a preset in Nuke mode has to begin with [Nuke]
        // and a blank.
        const auto mode = Parameters::driveModeNames[(int) valueOf (processor, "mode")];
        EXPECT_TRUE (file.getFileName().startsWith ("[" + mode + "] ")) << what;
    }
}

TEST (StateAndPresets, DefaultPresetIsATriangleInNukeModeWhereTheProcessorLooksForIt)
{
    const auto relativePath = Parameters::defaultPreset.getRelativePathFrom (PlatformFolders::factoryPresetFolder());
    // The path is relative to the factory folder, so the same text finds the file in the
    // repository, wherever the folder is installed.
    EXPECT_EQ (relativePath, "Animated/[Nuke] Triangle Of Destruction.brvx");

    const auto file = juce::File (TV_REPOSITORY_PRESET_DIR).getChildFile (relativePath);
    ASSERT_TRUE (file.existsAsFile());

    TysAudioProcessor processor;
    processor.loadPreset (file);

    EXPECT_EQ (Parameters::driveModeNames[(int) valueOf (processor, "mode")], "Nuke");
    EXPECT_EQ (valueOf (processor, "modOn"), 1.0f);

    // A triangle can be closed in two ways: three nodes with the loop direction, where playback
    // adds the way back to the first, or four nodes of which the last repeats the first.
    const auto nodes = pathOf (processor);
    const auto closedByLoop = nodes.size() == 3 && processor.modDirection == ModDirection::loop;
    const auto closedByNode = nodes.size() == 4 && nodes.front() == nodes.back();
    EXPECT_TRUE (closedByLoop || closedByNode);
}

class StateAndPresetsSettingsTest : public ::testing::Test
{
protected:
    // Declared before the variable, whose initialiser asks for this folder's path. Members are
    // destroyed in reverse order, so the folder also outlives the variable.
    ScopedTemporaryFolder temporary;
    ScopedEnvironmentVariable home { "HOME", temporary.get().getFullPathName() };
};

TEST_F (StateAndPresetsSettingsTest, TipsSwitchSavedByOneInstanceReachesOnlyInstancesCreatedAfterTheSave)
{
    const auto settings = PlatformFolders::settingsFile();
    // Fatal, and placed before any instance is created, so the test stops here if the settings
    // would lie outside the temporary folder.
    ASSERT_TRUE (settings.isAChildOf (temporary.get()));

    PassThroughProcessor writer;
    // Created before the save, so it has read its settings while no file existed.
    PassThroughProcessor earlier;
    EXPECT_FALSE (writer.settingsFile.getBoolValue ("tipsHidden", false));

    writer.settingsFile.setValue ("tipsHidden", true);
    // Setting a value does not write the file at once; the save comes later, through the message
    // queue.
    EXPECT_FALSE (settings.existsAsFile());

    // Nothing else runs the queue here, so without this call the delayed save would not take
    // place. Ten seconds is the limit; the wait ends as soon as the file exists.
    pumpMessagesUntil ([&] { return settings.existsAsFile(); }, 10000);
    ASSERT_TRUE (settings.existsAsFile());
    EXPECT_EQ (settings.getParentDirectory().getRelativePathFrom (temporary.get()), ".config/Brenvoltic/TessalyVorblax");

    PassThroughProcessor later;
    // The key is given in capitals on purpose: looking up a setting must not depend on letter
    // case.
    EXPECT_TRUE (later.settingsFile.getBoolValue ("TIPSHIDDEN", false));
    // The earlier instance keeps what it read when it was created, so a save by another instance
    // does not change it while it runs.
    EXPECT_FALSE (earlier.settingsFile.getBoolValue ("tipsHidden", false));
}
