#pragma once

#include "effect/BlockMath.h"

#include <vector>

// The instruction sets this processor offers the chain, and a scope that runs the chain on one.
namespace TestSupport
{
    inline std::vector<blockmath::InstructionSet> availableInstructionSets()
    {
        std::vector<blockmath::InstructionSet> sets;

        for (const auto set : { blockmath::InstructionSet::sse2, blockmath::InstructionSet::avx2, blockmath::InstructionSet::avx512 })
            if (blockmath::isAvailable (set))
                sets.push_back (set);

        return sets;
    }

    inline const char* nameOf (blockmath::InstructionSet set)
    {
        switch (set)
        {
            case blockmath::InstructionSet::sse2:   return "SSE2";
            case blockmath::InstructionSet::avx2:   return "AVX2";
            case blockmath::InstructionSet::avx512: return "AVX-512";
        }

        return "?";
    }

    // Restores the instruction set the process chose when the scope ends.
    struct UsingInstructionSet
    {
        explicit UsingInstructionSet (blockmath::InstructionSet set) { blockmath::useInstructionSet (set); }
        ~UsingInstructionSet() { blockmath::useInstructionSet (original); }

        UsingInstructionSet (const UsingInstructionSet&) = delete;
        UsingInstructionSet& operator= (const UsingInstructionSet&) = delete;

        blockmath::InstructionSet original = blockmath::activeInstructionSet();
    };
}
