#pragma once

// The vector bodies of BlockMath, written once over an instruction set's registers (Sse2 or Avx2 in
// the file that includes this). Only BlockMathSse2.cpp and BlockMathAvx2.cpp include it, each
// compiled for its own instruction set, so everything here has internal linkage: no inline function
// built with AVX2 may be picked by the linker for the rest of the program. Nothing from the standard
// library is used for the same reason.
//
// Every operation is the one the scalar code performs, in the same order and precision, and the
// files are compiled with -ffp-contract=off: no multiply and add may fuse into one rounding.

#include <cstdint>

namespace
{
    // tanhf of glibc 2.36 (its fdlibm-derived tanhf with expm1f), lane by lane. For |x| >= 1 it
    // evaluates 1 - 2 / (expm1 (2|x|) + 2), below that -t / (t + 2) with t = expm1 (-2|x|); the
    // expm1 branches are all computed and blended. The branch for k = 1 of expm1 is never taken
    // by tanh (its arguments are -2..0 and 2..44) and is left out.
    template <typename S>
    inline typename S::F tanhLanes (typename S::F x) noexcept
    {
        using F = typename S::F;
        using I = typename S::I;

        const F one = S::set (1.0f), two = S::set (2.0f), half = S::set (0.5f);

        const auto signBit = S::andBits (x, S::set (-0.0f));
        const auto ax = S::andNotBits (S::set (-0.0f), x);
        const I ix = S::bitsOf (ax);

        // |x| >= 1: expm1 (2|x|); otherwise expm1 (-2|x|). Both have the magnitude 2|x|.
        const I large = S::greater (ix, S::seti (0x3f7fffff));
        const F largeMask = S::floatsOf (large);
        const F twiceAx = S::mul (two, ax);
        const F a = S::select (largeMask, twiceAx, S::mul (S::set (-2.0f), ax));
        const I ha = S::bitsOf (twiceAx);

        // Argument reduction: a = k ln2 + x, with k = +-1 between 0.5 ln2 and 1.5 ln2.
        const F invln2 = S::set (1.4426950216e+00f), ln2hi = S::set (6.9313812256e-01f), ln2lo = S::set (9.0580006145e-06f);
        const I generalK = S::truncate (S::add (S::mul (invln2, a), S::select (largeMask, half, S::set (-0.5f))));
        const I unitK = S::selecti (large, S::seti (1), S::seti (-1));
        const I general = S::greater (ha, S::seti (0x3F851591));
        const I reduced = S::greater (ha, S::seti (0x3eb17218));
        const I k = S::andi (reduced, S::selecti (general, generalK, unitK));
        const F t = S::toFloat (k);
        const F hi = S::sub (a, S::mul (t, ln2hi));
        const F lo = S::mul (t, ln2lo);
        const F reducedX = S::sub (hi, lo);
        const F c = S::sub (S::sub (hi, reducedX), lo);
        const F reducedMask = S::floatsOf (reduced);
        const F xr = S::select (reducedMask, reducedX, a);

        const F hfx = S::mul (half, xr);
        const F hxs = S::mul (xr, hfx);
        const F q5 = S::set (-2.0109921195e-07f), q4 = S::set (4.0082177293e-06f), q3 = S::set (-7.9365076090e-05f);
        const F q2 = S::set (1.5873016091e-03f), q1 = S::set (-3.3333335072e-02f);
        const F r1 = S::add (one, S::mul (hxs, S::add (q1, S::mul (hxs, S::add (q2, S::mul (hxs, S::add (q3, S::mul (hxs, S::add (q4, S::mul (hxs, q5))))))))));
        const F tt = S::sub (S::set (3.0f), S::mul (r1, hfx));
        const F e = S::mul (hxs, S::div (S::sub (r1, tt), S::sub (S::set (6.0f), S::mul (xr, tt))));

        const F resultK0 = S::sub (xr, S::sub (S::mul (xr, e), hxs));
        const F e2 = S::sub (S::sub (S::mul (xr, S::sub (e, c)), c), hxs);
        const F resultKm1 = S::sub (S::mul (half, S::sub (xr, e2)), half);

        const I exponentShift = S::shiftLeft23 (k);
        const F bigY = S::fromBits (S::addi (S::bitsOf (S::sub (one, S::sub (e2, xr))), exponentShift));
        const F resultBig = S::sub (bigY, one);

        // 2^-k from its exponent bits; 1 - 2^-k is exact for the k where it is used.
        const F powerMinusK = S::fromBits (S::shiftLeft23 (S::subi (S::seti (0x7f), k)));
        const F midY = S::sub (S::sub (one, powerMinusK), S::sub (e2, xr));
        const F resultMid = S::fromBits (S::addi (S::bitsOf (midY), exponentShift));
        const F highY = S::add (S::sub (xr, S::add (e2, powerMinusK)), one);
        const F resultHigh = S::fromBits (S::addi (S::bitsOf (highY), exponentShift));

        const I kIsZero = S::equal (k, S::seti (0));
        const I kIsMinusOne = S::equal (k, S::seti (-1));
        const I kMid = S::andi (S::greater (k, S::seti (1)), S::greater (S::seti (23), k));
        const I kHigh = S::andi (S::greater (k, S::seti (22)), S::greater (S::seti (57), k));

        F expm1 = resultBig;
        expm1 = S::select (S::floatsOf (kHigh), resultHigh, expm1);
        expm1 = S::select (S::floatsOf (kMid), resultMid, expm1);
        expm1 = S::select (S::floatsOf (kIsMinusOne), resultKm1, expm1);
        expm1 = S::select (S::floatsOf (kIsZero), resultK0, expm1);
        expm1 = S::select (S::floatsOf (S::greater (S::seti (0x33000000), ha)), a, expm1);

        // 1 - 2 / (t + 2) for |x| >= 1, else -t / (t + 2): one division for both.
        const F quotient = S::div (S::select (largeMask, two, S::xorBits (expm1, S::set (-0.0f))), S::add (expm1, two));
        F z = S::select (largeMask, S::sub (one, quotient), quotient);

        // |x| >= 22 and infinities: 1 - 1e-30 rounds to 1.
        z = S::select (S::floatsOf (S::greater (ix, S::seti (0x41afffff))), one, z);
        z = S::orBits (z, signBit);

        // Below 2^-55 (and zeros): x (1 + x), which is x but for denormals flushed on the way.
        z = S::select (S::floatsOf (S::greater (S::seti (0x24000000), ix)), S::mul (x, S::add (one, x)), z);

        // NaN: 1 / x +- 1 keeps the operand's payload, as x + x does.
        return S::select (S::isNan (x), S::add (x, x), z);
    }

    // tanhLanes for |x| <= 1 and NaN only (the outer tanh of tanh (tanh (x))): below 1 tanh takes
    // -t / (t + 2) with t = expm1 (-2|x|), whose k is 0, -1, -2 or -3, or x (1 + x) below 2^-55;
    // at 1 (where the inner tanh saturates) it is glibc's tanhf (1) = 0x1.85efacp-1.
    template <typename S>
    inline typename S::F tanhOfUnitLanes (typename S::F x) noexcept
    {
        using F = typename S::F;
        using I = typename S::I;

        const F one = S::set (1.0f), two = S::set (2.0f), half = S::set (0.5f);

        const auto signBit = S::andBits (x, S::set (-0.0f));
        const auto ax = S::andNotBits (S::set (-0.0f), x);
        const I ix = S::bitsOf (ax);
        const F a = S::mul (S::set (-2.0f), ax);
        const I ha = S::bitsOf (S::mul (two, ax));

        const F invln2 = S::set (1.4426950216e+00f), ln2hi = S::set (6.9313812256e-01f), ln2lo = S::set (9.0580006145e-06f);
        const I generalK = S::truncate (S::add (S::mul (invln2, a), S::set (-0.5f)));
        const I general = S::greater (ha, S::seti (0x3F851591));
        const I reduced = S::greater (ha, S::seti (0x3eb17218));
        const I k = S::andi (reduced, S::selecti (general, generalK, S::seti (-1)));
        const F t = S::toFloat (k);
        const F hi = S::sub (a, S::mul (t, ln2hi));
        const F lo = S::mul (t, ln2lo);
        const F reducedX = S::sub (hi, lo);
        const F c = S::sub (S::sub (hi, reducedX), lo);
        const F xr = S::select (S::floatsOf (reduced), reducedX, a);

        const F hfx = S::mul (half, xr);
        const F hxs = S::mul (xr, hfx);
        const F q5 = S::set (-2.0109921195e-07f), q4 = S::set (4.0082177293e-06f), q3 = S::set (-7.9365076090e-05f);
        const F q2 = S::set (1.5873016091e-03f), q1 = S::set (-3.3333335072e-02f);
        const F r1 = S::add (one, S::mul (hxs, S::add (q1, S::mul (hxs, S::add (q2, S::mul (hxs, S::add (q3, S::mul (hxs, S::add (q4, S::mul (hxs, q5))))))))));
        const F tt = S::sub (S::set (3.0f), S::mul (r1, hfx));
        const F e = S::mul (hxs, S::div (S::sub (r1, tt), S::sub (S::set (6.0f), S::mul (xr, tt))));

        const F resultK0 = S::sub (xr, S::sub (S::mul (xr, e), hxs));
        const F e2 = S::sub (S::sub (S::mul (xr, S::sub (e, c)), c), hxs);
        const F resultKm1 = S::sub (S::mul (half, S::sub (xr, e2)), half);
        const F bigY = S::fromBits (S::addi (S::bitsOf (S::sub (one, S::sub (e2, xr))), S::shiftLeft23 (k)));
        const F resultBig = S::sub (bigY, one);

        F expm1 = S::select (S::floatsOf (S::equal (k, S::seti (-1))), resultKm1, resultBig);
        expm1 = S::select (S::floatsOf (S::equal (k, S::seti (0))), resultK0, expm1);
        expm1 = S::select (S::floatsOf (S::greater (S::seti (0x33000000), ha)), a, expm1);

        F z = S::div (S::xorBits (expm1, S::set (-0.0f)), S::add (expm1, two));
        z = S::select (S::floatsOf (S::greater (ix, S::seti (0x3f7fffff))), S::set (0x1.85efacp-1f), z);
        z = S::orBits (z, signBit);
        z = S::select (S::floatsOf (S::greater (S::seti (0x24000000), ix)), S::mul (x, S::add (one, x)), z);

        // NaN, from a NaN input to the inner tanh.
        return S::select (S::isNan (x), S::add (x, x), z);
    }

    // Runs a lane function over n floats; the tail goes through a padded copy.
    template <typename S, typename Lanes>
    inline void forEachLanes (const float* in, float* out, int n, Lanes&& lanes) noexcept
    {
        constexpr int width = S::floats;
        int i = 0;

        for (; i + width <= n; i += width)
            S::store (out + i, lanes (S::load (in + i)));

        if (i < n)
        {
            float padded[width] {};

            for (int j = 0; i + j < n; ++j)
                padded[j] = in[i + j];

            S::store (padded, lanes (S::load (padded)));

            for (int j = 0; i + j < n; ++j)
                out[i + j] = padded[j];
        }
    }

    template <typename S>
    void tanhBlock (const float* in, float* out, int n) noexcept
    {
        forEachLanes<S> (in, out, n, [] (typename S::F x) { return tanhLanes<S> (x); });
    }

    template <typename S>
    void doubleTanhBlock (const float* in, float* out, int n) noexcept
    {
        forEachLanes<S> (in, out, n, [] (typename S::F x) { return tanhOfUnitLanes<S> (tanhLanes<S> (x)); });
    }

    // exp2f of glibc 2.36 (the table-driven version with 32 entries and a cubic), lane by lane in
    // double precision, for 0 <= x < 128; midiToHz (n) = 8.1758 exp2f (n / 12) for n > 0. Lanes
    // outside that range are left to the scalar function by the caller.
    template <typename S>
    inline typename S::D exp2Lanes (typename S::D x) noexcept
    {
        using D = typename S::D;
        const D shift = S::setd (0x1.8p+52 / 32.0);
        const D kd0 = S::addd (x, shift);
        const auto ki = S::bitsOfd (kd0);
        const D kd = S::subd (kd0, shift);
        const D r = S::subd (x, kd);

        const auto entry = S::gatherExp2Table (ki);
        const D s = S::fromBitsd (S::add64 (entry, S::shiftLeft64by47 (ki)));

        const D c0 = S::setd (exp2Poly[0]), c1 = S::setd (exp2Poly[1]), c2 = S::setd (exp2Poly[2]);
        const D z = S::addd (S::muld (c0, r), c1);
        const D r2 = S::muld (r, r);
        D y = S::addd (S::muld (c2, r), S::setd (1.0));
        y = S::addd (S::muld (z, r2), y);
        return S::muld (y, s);
    }

    // Notes to frequencies; returns a lane mask (bit per lane) of notes it could not take.
    template <typename S>
    inline unsigned midiToHzLanes (const float* notes, float* hz) noexcept
    {
        using F = typename S::F;
        const F n = S::load (notes);
        const F x = S::div (n, S::set (12.0f));
        const F positive = S::lessThan (S::set (0.0f), n);
        const auto taken = S::lessThan (x, S::set (128.0f));

        // Out-of-range lanes run on 0 and are redone by the caller.
        const F safeX = S::andBits (S::andBits (x, taken), positive);
        const F power = S::exp2FromFloats (safeX);
        const F result = S::select (positive, S::mul (S::set (8.1758f), power), S::set (8.1758f));
        S::store (hz, result);
        return (unsigned) S::maskOf (S::andNotBits (taken, positive));
    }

    template <typename S, typename Scalar>
    void midiToHzBlock (const float* notes, float* hz, int n, Scalar&& scalar) noexcept
    {
        constexpr int width = S::floats;
        int i = 0;

        for (; i + width <= n; i += width)
            if (const auto redo = midiToHzLanes<S> (notes + i, hz + i); redo != 0)
                for (int j = 0; j < width; ++j)
                    if ((redo >> j) & 1u)
                        hz[i + j] = scalar (notes[i + j]);

        for (; i < n; ++i)
            hz[i] = scalar (notes[i]);
    }

    // tan in double for 0 <= x <= 1.51 (Cephes' rational form, with x - pi/2 and -1 / tan above
    // pi/4, written as one quotient); relative error below 2^-50 over that range.
    template <typename S>
    inline typename S::D tanLanes (typename S::D x) noexcept
    {
        using D = typename S::D;
        const auto upper = S::lessThand (S::setd (0.78539816339744830962), x);
        const D reduced = S::subd (S::subd (S::subd (x, S::setd (2.0 * 7.853981554508209228515625E-1)),
                                            S::setd (2.0 * 7.94662735614792836714E-9)),
                                   S::setd (2.0 * 3.06161699786838294307E-17));
        const D z = S::selectd (upper, reduced, x);
        const D zz = S::muld (z, z);
        const D p = S::addd (S::muld (S::addd (S::muld (S::setd (-1.30936939181383777646E4), zz), S::setd (1.15351664838587416140E6)), zz),
                             S::setd (-1.79565251976484877988E7));
        const D q = S::addd (S::muld (S::addd (S::muld (S::addd (S::muld (S::addd (zz, S::setd (1.36812963470692954678E4)), zz),
                                                                          S::setd (-1.32089234440210967447E6)), zz),
                                                        S::setd (2.50083801823357915839E7)), zz),
                             S::setd (-5.38695755929454629881E7));

        // tan z = (z q + z zz p) / q; above pi/4, -1 / tan z = -q / (z q + z zz p).
        const D numerator = S::addd (S::muld (z, q), S::muld (S::muld (z, zz), p));
        return S::divd (S::selectd (upper, S::subd (S::setd (0.0), q), numerator), S::selectd (upper, numerator, q));
    }

    // float (tan (pi * cutoff / rate)) as JUCE's filters compute it. The argument here is
    // cutoff * (pi / rate), within a few ulps of JUCE's (pi * cutoff) / rate, and the double tan
    // above is within 2^-50 of the true tan: within 2^-44 of the library's result, whatever the
    // argument's slope. Unless the rounding to float could go either way within that distance,
    // both round to the same float. Returns a lane mask of the lanes that the caller must compute
    // with the library instead (also those outside 0..1.51).
    template <typename S>
    inline unsigned tanOfCutoffLanes (const float* cutoffs, float* g, typename S::D piOverRate) noexcept
    {
        using D = typename S::D;
        constexpr int doubles = S::doubles;
        unsigned redo = 0;

        for (int half = 0; half < S::floats / doubles; ++half)
        {
            const D argument = S::muld (S::loadFloatsAsDoubles (cutoffs + half * doubles), piOverRate);
            const auto inRange = S::andd (S::lessThand (S::setd (0.0), argument), S::lessThand (argument, S::setd (1.51)));
            const D t = tanLanes<S> (S::selectd (inRange, argument, S::setd (0.5)));

            const auto rounded = S::roundToFloats (t);
            const D below = S::floatNeighbourAsDouble (rounded, -1);
            const D nearest = S::floatsToDoubles (rounded);
            const D above = S::floatNeighbourAsDouble (rounded, 1);
            const D margin = S::muld (t, S::setd (0x1p-44));
            const D lowMidpoint = S::muld (S::addd (below, nearest), S::setd (0.5));
            const D highMidpoint = S::muld (S::addd (nearest, above), S::setd (0.5));
            const auto clear = S::andd (S::lessThand (S::addd (lowMidpoint, margin), t),
                                        S::lessThand (S::addd (t, margin), highMidpoint));

            S::storeFloats (g + half * doubles, rounded);
            redo |= ((unsigned) S::maskOfd (S::andd (inRange, clear)) ^ ((1u << doubles) - 1u)) << (half * doubles);
        }

        return redo;
    }

    template <typename S, typename Scalar>
    void tanOfCutoffBlock (const float* cutoffs, float* g, int n, double sampleRate, Scalar&& scalar) noexcept
    {
        constexpr int width = S::floats;
        int i = 0;

        const auto piOverRate = S::setd (3.141592653589793 / sampleRate);

        for (; i + width <= n; i += width)
            if (const auto redo = tanOfCutoffLanes<S> (cutoffs + i, g + i, piOverRate); redo != 0)
                for (int j = 0; j < width; ++j)
                    if ((redo >> j) & 1u)
                        g[i + j] = scalar (cutoffs[i + j], sampleRate);

        for (; i < n; ++i)
            g[i] = scalar (cutoffs[i], sampleRate);
    }

    // G = g / (1 + g) of a first-order filter, in place over g.
    template <typename S>
    void onePoleGainBlock (float* g, int n) noexcept
    {
        forEachLanes<S> (g, g, n, [] (typename S::F v) { return S::div (v, S::add (S::set (1.0f), v)); });
    }
}
