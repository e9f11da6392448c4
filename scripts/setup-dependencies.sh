#!/usr/bin/env bash
# Installs what building and testing need on Debian 12.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source fonts-roboto-unhinted
    googletest libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth
)

sudo_if_needed=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_if_needed=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_if_needed[@]}" apt-get update -q
"${sudo_if_needed[@]}" apt-get install -y -q "${packages[@]}"
