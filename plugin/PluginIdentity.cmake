# The identity the plug-in clients give the host. The IDs feed JUCE's VST3 class IDs and AAX
# component IDs, and VST3 parameter IDs are hashes of the parameter IDs: none of them may change.

set (TV_PLUGIN_FORMATS VST3 Standalone)

if (TV_AAX_SDK_PATH)
    juce_set_aax_sdk_path ("${TV_AAX_SDK_PATH}")
    list (APPEND TV_PLUGIN_FORMATS AAX)
endif()

juce_add_plugin (TessalyVorblax
    PRODUCT_NAME "Tessaly Vorblax"
    COMPANY_NAME "Brenvoltic"
    COMPANY_WEBSITE "https://www.brenvoltic.com"
    COMPANY_EMAIL ""
    BUNDLE_ID "com.brenvoltic.tessalyvorblax"
    VERSION 1.0.0
    PLUGIN_MANUFACTURER_CODE Bvtc
    PLUGIN_CODE BvT3
    FORMATS ${TV_PLUGIN_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Distortion
    AAX_CATEGORY ePlugInCategory_Harmonic
    AAX_IDENTIFIER com.brenvoltic.TessalyVorblax
    COPY_PLUGIN_AFTER_BUILD FALSE)
