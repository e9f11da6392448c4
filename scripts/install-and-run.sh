#!/usr/bin/env bash
# Sets up the machine, builds the Release plug-in, installs the VST3 into ~/.vst3, the factory
# presets into the factory folder and the user guide into the documentation folder, then runs it:
# the Standalone app where a display exists, otherwise a short render of a test signal through the
# installed VST3 by the project's test host.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TV_BUILD_ROOT:-"$root/build"}/release

bash "$root/scripts/setup-dependencies.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTV_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target TessalyVorblax_VST3 TessalyVorblax_Standalone tv_test_host_render

artefacts="$build/TessalyVorblax_artefacts/Release"
bundle="$HOME/.vst3/Tessaly Vorblax.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$bundle"
cp -R "$artefacts/VST3/Tessaly Vorblax.vst3" "$bundle"
echo "Installed $bundle"

sudo_if_needed=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_if_needed=(sudo)
fi
"${sudo_if_needed[@]}" cmake --install "$build" --component presets
"${sudo_if_needed[@]}" cmake --install "$build" --component documentation

if [ -n "${DISPLAY:-}" ]; then
    exec "$artefacts/Standalone/Tessaly Vorblax"
fi

echo "No display: rendering a test signal through the installed VST3"
"$build/tests/host/tv_test_host_render" "$bundle"
