#pragma once

#include <array>

// The settings that travel as bare numbers: in the state, in parameters, between the editor and
// the audio thread. Each is a plain enumeration in a namespace of its own, so a code is stored and
// compared as the int it is and still read by name. Needs nothing but the language: the chain's
// stages and the editor use it as well as the framework.

// The parameter "mode": which variant of the chain plays.
namespace DriveMode
{
    enum Code : int
    {
        blaster = 0,
        crusher = 1,
        nuke = 2
    };
}

// "ModDirection": how the path is played ("fwd", "back", "bounce", "loop").
namespace ModDirection
{
    enum Code : int
    {
        forward = 0,
        backward = 1,
        bounce = 2,
        loop = 3 // forward over the path closed back to its first node
    };

    // A stored value brought within the codes: above "loop" reads as "loop", below 0 as "fwd".
    constexpr int fromStored (int value) noexcept
    {
        return value < forward ? forward : value > loop ? loop : value;
    }

    // The path is built with its closing link only for "loop".
    constexpr bool closesPath (int direction) noexcept
    {
        return direction == loop;
    }
}

// "ModRateMode": what one cycle of the rate covers ("Path", "Link").
namespace ModRateMode
{
    enum Code : int
    {
        path = 0, // the whole path, at constant speed along it
        link = 1  // one link, each link in equal time
    };

    // A stored value brought within the codes: above "Link" reads as "Link", below 0 as "Path".
    constexpr int fromStored (int value) noexcept
    {
        return value < path ? path : value > link ? link : value;
    }
}

// The over-sampling choice as one integer, as the host state stores it and the main menu's items
// carry it: the index (factor 2 to the power of the index, 0 to 3), plus 4 when the first stage is
// linear phase, which needs a stage (so 0, 1 to 3, 5 to 7).
namespace OversamplingCode
{
    constexpr int maxIndex = 3;
    constexpr int linearPhaseOffset = 4;

    // Every code there is, in the main menu's order: none, low latency 2x to 8x, linear phase 2x to 8x.
    constexpr std::array<int, 7> all { 0, 1, 2, 3, 5, 6, 7 };

    constexpr int encode (int index, bool linearPhase) noexcept
    {
        return index + (linearPhase && index >= 1 ? linearPhaseOffset : 0);
    }

    // Codes outside 0 to 7 never come from our own writers; a hand-edited one reads as the nearest.
    constexpr int limited (int code) noexcept
    {
        return code < 0 ? 0 : code > maxIndex + linearPhaseOffset ? maxIndex + linearPhaseOffset : code;
    }

    constexpr int indexOf (int code) noexcept
    {
        return limited (code) % linearPhaseOffset;
    }

    constexpr bool isLinearPhase (int code) noexcept
    {
        return limited (code) > linearPhaseOffset;
    }

    constexpr int factorOf (int code) noexcept
    {
        return 1 << indexOf (code);
    }
}
