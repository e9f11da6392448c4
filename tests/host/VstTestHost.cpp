/*
 * Loads a VST3 bundle through JUCE and carries out the steps of a host session on the instance it
 * gets. The order matters: applyLayout stops the plug-in, so prepare has to follow it before
 * render may run. For latency and program lists the code goes past JUCE to the plug-in's
 * IComponent, queries a further VST3 interface and releases it after use. The free functions keep
 * nothing between calls; what lasts lives in the instance, in the host's bundle and format, and in
 * the editor window, which owns its editor.
 */
#include "VstTestHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <cmath>

namespace testhost
{
    namespace
    {
        // Follows the editor's size, as a host's plug-in window does when the plug-in resizes itself.
        class EditorFrame : public juce::Component
        {
        public:
            // JUCE calls this when a child moves or changes size. The editor is the only child,
            // and since the frame doesn't lay out its children, the new size doesn't travel back
            // to the editor and cause a loop.
            void childBoundsChanged (juce::Component* child) override
            {
                if (child != nullptr)
                    setSize (child->getWidth(), child->getHeight());
            }
        };

        // getExtensions calls the visit method that fits the plug-in's format. Only the VST3 one
        // is overridden, so component stays null for other formats.
        struct ComponentFinder : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                component = client.getIComponentPtr();
            }

            Steinberg::Vst::IComponent* component = nullptr;
        };

        // Adds no reference, so callers must not release the result, and they use it only while
        // they hold the plug-in.
        Steinberg::Vst::IComponent* findComponent (juce::AudioPluginInstance& plugin)
        {
            ComponentFinder finder;
            plugin.getExtensions (finder);
            return finder.component;
        }

        // A successful query adds a reference that the caller owns and has to release. Null means
        // that the component itself doesn't offer the interface; a separate edit controller isn't
        // asked.
        template <typename Interface>
        Interface* queryInterface (Steinberg::Vst::IComponent& component)
        {
            Interface* found = nullptr;

            if (component.queryInterface (Interface::iid, reinterpret_cast<void**> (&found)) != Steinberg::kResultOk)
                return nullptr;

            return found;
        }

        // String128 is null-terminated UTF-16 in the SDK's own character type, hence the cast to
        // JUCE's type of the same width. The result is a copy and may outlive text.
        juce::String fromVst3String (const Steinberg::Vst::String128 text)
        {
            return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
        }
    }

    VstTestHost::VstTestHost (juce::File bundleToLoad) : bundle (std::move (bundleToLoad)) {}

    juce::OwnedArray<juce::PluginDescription> VstTestHost::scan()
    {
        juce::OwnedArray<juce::PluginDescription> found;

        if (bundle.exists())
            format.findAllTypesForFile (found, bundle.getFullPathName());

        return found;
    }

    std::unique_ptr<juce::AudioPluginInstance> VstTestHost::createInstance (double sampleRate, int blockSize, juce::String& error)
    {
        // Scans anew on each call and takes the first type found; further plug-ins in the bundle
        // are ignored.
        const auto types = scan();

        if (types.isEmpty())
        {
            error = "no VST3 plug-in found in " + bundle.getFullPathName();
            return {};
        }

        auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);

        // Callers show error to the user, so a null instance must not come back without a reason.
        if (instance == nullptr && error.isEmpty())
            error = "the plug-in could not be instantiated";

        return instance;
    }

    bool applyLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        // VST3 lets bus arrangements change only while the plug-in is inactive, so a prepared
        // instance is stopped first and must be prepared again afterwards.
        plugin.releaseResources();

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);

        // Reading the layout back catches a plug-in that agrees but settles on another one. The
        // comparison includes the number of buses, so true means exactly one each way.
        return plugin.setBusesLayout (layout) && plugin.getBusesLayout() == layout;
    }

    void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
    {
        // The processing mode is part of the setup VST3 passes before activation, so it has to be
        // chosen before prepareToPlay.
        plugin.setNonRealtime (false);
        plugin.prepareToPlay (sampleRate, blockSize);

        // JUCE's host reads the latency before it activates the plug-in, and a plug-in that sets its
        // latency while it activates reports the change only later, from its own message thread.
        // A DAW asks again once the plug-in is active.
        if (auto* component = findComponent (plugin))
        {
            if (auto* processor = queryInterface<Steinberg::Vst::IAudioProcessor> (*component))
            {
                // Replaces the value JUCE cached, so that getLatencySamples on the instance gives
                // the figure of the active plug-in.
                plugin.setLatencySamples (static_cast<int> (processor->getLatencySamples()));
                processor->release();
            }
        }
    }

    juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize)
    {
        // Surplus input channels are ignored, and surplus plug-in inputs get silence: with mono
        // input into a stereo plug-in, channel 1 of the block stays cleared.
        const auto numInputs = juce::jmin (plugin.getTotalNumInputChannels(), input.getNumChannels());
        const auto numOutputs = plugin.getTotalNumOutputChannels();
        const auto numSamples = input.getNumSamples();

        juce::AudioBuffer<float> output (numOutputs, numSamples);
        // processBlock works in place, so one buffer carries the inputs in and the outputs out and
        // needs the larger channel count of the two.
        juce::AudioBuffer<float> block (juce::jmax (plugin.getTotalNumInputChannels(), numOutputs), blockSize);
        juce::MidiBuffer midi;

        // blockSize must be above zero, or start would never advance, and no larger than the size
        // given to prepare. An empty input runs no block and gives an empty output.
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto length = juce::jmin (blockSize, numSamples - start);
            // The last argument keeps the allocation when the final block is shorter. Old samples
            // aren't preserved in a usable form, so clear has to follow.
            block.setSize (block.getNumChannels(), length, false, false, true);
            block.clear();

            for (int channel = 0; channel < numInputs; ++channel)
                block.copyFrom (channel, 0, input, channel, start, length);

            plugin.processBlock (block, midi);
            // Events the plug-in put out would otherwise be fed back to it as input with the next
            // block.
            midi.clear();

            for (int channel = 0; channel < numOutputs; ++channel)
                output.copyFrom (channel, start, block, channel, 0, length);
        }

        return output;
    }

    juce::String vst3ParameterIdFor (const juce::String& parameterId)
    {
        // The client clears the sign bit, which some hosts cannot take.
        return juce::String (static_cast<juce::uint32> (parameterId.hashCode()) & 0x7fffffffu);
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId)
    {
        const auto wanted = vst3ParameterIdFor (parameterId);

        // The host knows parameters by the decimal text of their VST3 ID, so the hashed form is
        // compared. The cast skips parameters that carry no such ID.
        for (auto* parameter : plugin.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == wanted)
                    return parameter;

        return nullptr;
    }

    void setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue)
    {
        // normalisedValue runs from 0 to 1 and isn't in the parameter's own unit. Begin and end
        // must stay paired, as JUCE asserts on unbalanced gestures in debug builds.
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalisedValue);
        parameter.endChangeGesture();
    }

    juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return state;
    }

    void restoreState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
    {
        // JUCE takes the size as an int, so a state has to stay below 2 GiB.
        plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    ProgramLists readProgramLists (juce::AudioPluginInstance& plugin)
    {
        ProgramLists lists;

        auto* component = findComponent (plugin);

        if (component == nullptr)
            return lists;

        auto* unitInfo = queryInterface<Steinberg::Vst::IUnitInfo> (*component);

        if (unitInfo == nullptr)
            return lists;

        // Set only once the interface is there, which tells a plug-in without it from one that
        // announces zero lists.
        lists.unitInfoAvailable = true;
        lists.numLists = unitInfo->getProgramListCount();

        for (Steinberg::int32 listIndex = 0; listIndex < lists.numLists; ++listIndex)
        {
            Steinberg::Vst::ProgramListInfo info {};

            // A list that can't be described is skipped but still counts in numLists. Names of all
            // lists go into one array, so lists of two and three programs give five names, and a
            // name that fails shifts the later ones down.
            if (unitInfo->getProgramListInfo (listIndex, info) != Steinberg::kResultOk)
                continue;

            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                Steinberg::Vst::String128 name {};

                if (unitInfo->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                    lists.programNames.add (fromVst3String (name));
            }
        }

        // Balances the reference from queryInterface; an early return added above would have to
        // release it too.
        unitInfo->release();
        return lists;
    }

    juce::AudioBuffer<float> makeDecayingSine (int numChannels, int numSamples, double sampleRate, float peakGain)
    {
        constexpr double frequency = 110.0;
        constexpr double notePeriodSeconds = 0.5;
        constexpr double decaySeconds = 0.15;

        juce::AudioBuffer<float> signal (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            // Channel 0 starts at zero and channel 1 at full peakGain, so the two differ and a
            // swap of channels can be told.
            const auto phaseOffset = juce::MathConstants<double>::halfPi * channel;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto time = i / sampleRate;
                // The envelope restarts while the sine runs on: at 0.6 s sinceNote is 0.1 and the
                // envelope about 0.51. Just before a restart it has fallen to about 0.04. Half a
                // second holds 55 whole cycles, so each note begins at the same phase.
                const auto sinceNote = std::fmod (time, notePeriodSeconds);
                const auto envelope = std::exp (-sinceNote / decaySeconds);
                const auto tone = std::sin (juce::MathConstants<double>::twoPi * frequency * time + phaseOffset);
                signal.setSample (channel, i, static_cast<float> (peakGain * envelope * tone));
            }
        }

        return signal;
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);

            // NaN and both infinities count as not finite. A buffer without samples passes.
            if (! std::all_of (samples, samples + buffer.getNumSamples(), [] (float x) { return std::isfinite (x); }))
                return false;
        }

        return true;
    }

    void runMessageLoop (int milliseconds)
    {
        // Blocks the caller, which must be the message thread, while timers, repaints and
        // asynchronous callbacks run. JUCE offers this call only with JUCE_MODAL_LOOPS_PERMITTED.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    HostedEditorWindow::HostedEditorWindow (juce::AudioPluginInstance& plugin)
        : window (std::make_unique<EditorFrame>())
    {
        // Comes first because creating the editor may already talk to the X server. The handler
        // applies to the whole process and stays after the window has closed.
        installQuietXErrorHandler();

        editor.reset (plugin.createEditorIfNeeded());

        // Without an editor the frame never reaches the desktop, and isOnScreen stays false.
        if (editor == nullptr)
            return;

        window->setOpaque (true);
        window->addAndMakeVisible (*editor);
        // Sized before it goes on the desktop, so the native window opens at the editor's size.
        window->setSize (editor->getWidth(), editor->getHeight());
        window->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible (true);
    }

    HostedEditorWindow::~HostedEditorWindow()
    {
        // The plug-in's view must detach while its parent window still exists.
        editor.reset();
        window->removeFromDesktop();
    }

    bool HostedEditorWindow::isOnScreen() const
    {
        // The null test must come first, as isShowing is called on the editor. isShowing also
        // needs visible parents and a window that isn't minimised.
        return editor != nullptr && window->isOnDesktop() && editor->isShowing();
    }
}
