// The rost shaper uses fastmath::tanh instead of the standard single-precision
// tanh. It must agree with it to within 2 ulp (the standard one's own error)
// everywhere, and with the correctly rounded value (tanh in double, rounded
// once) to within 1 ulp.

#include "engine/FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
float fromBits (uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// Distance in representable floats, across zero as well.
int64_t ulpDistance (float a, float b)
{
    const auto ordered = [] (float x) {
        int32_t i;
        std::memcpy (&i, &x, sizeof i);
        return i < 0 ? -static_cast<int64_t> (i & 0x7fffffff) : static_cast<int64_t> (i);
    };
    const int64_t d = ordered (a) - ordered (b);
    return d < 0 ? -d : d;
}

struct Agreement
{
    int64_t worstToStandard = 0;
    int64_t worstToRounded = 0;
    uint32_t worstInput = 0;
    uint64_t checked = 0;

    void check (uint32_t inputBits)
    {
        const float x = fromBits (inputBits);
        const float fast = fastmath::tanh (x);
        ++checked;
        if (std::isnan (x))
        {
            ASSERT_TRUE (std::isnan (fast)) << std::hex << inputBits;
            return;
        }
        const int64_t toStandard = ulpDistance (fast, std::tanh (x));
        const int64_t toRounded = ulpDistance (fast, static_cast<float> (std::tanh (static_cast<double> (x))));
        if (toStandard > worstToStandard)
        {
            worstToStandard = toStandard;
            worstInput = inputBits;
        }
        worstToRounded = std::max (worstToRounded, toRounded);
    }

    void expectWithinBounds() const
    {
        EXPECT_LE (worstToStandard, 2) << "worst input bits 0x" << std::hex << worstInput;
        EXPECT_LE (worstToRounded, 1);
    }
};

// Every 127th bit pattern: all signs, binades, subnormals, infinities and NaNs.
TEST (FastTanh, DenseSweepOfTheWholeFloatRange)
{
    Agreement a;
    for (uint64_t b = 0; b <= 0xffffffffull; b += 127)
        a.check (static_cast<uint32_t> (b));
    EXPECT_GT (a.checked, 33000000u);
    a.expectWithinBounds();
}

// Every float in the binades that the rost shaper's arguments mostly fall in,
// where the standard tanh switches between its formulas.
TEST (FastTanh, ExhaustiveOverTheShapersMainRange)
{
    Agreement a;
    const float from = 0.0625f, to = 4.0f; // [2^-4, 2^2)
    uint32_t lo, hi;
    std::memcpy (&lo, &from, sizeof lo);
    std::memcpy (&hi, &to, sizeof hi);
    for (uint32_t b = lo; b < hi; ++b)
    {
        a.check (b);
        a.check (b | 0x80000000u);
    }
    a.expectWithinBounds();
}

TEST (FastTanh, SpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const struct { float x, expected; } cases[] = {
        { 0.0f, 0.0f },  { inf, 1.0f },   { -inf, -1.0f },          { 10.0f, 1.0f },
        { -9.5f, -1.0f }, { 1.0e30f, 1.0f }, { 1.0e-20f, 1.0e-20f }, { -denormal, -denormal },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fastmath::tanh (c.x), c.expected) << c.x;
    EXPECT_TRUE (std::signbit (fastmath::tanh (-0.0f)));
    EXPECT_TRUE (std::isnan (fastmath::tanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (FastTanh, PairLanesAreIndependent)
{
    const __m128 in = _mm_setr_ps (0.3f, -2.5f, 7.0f, -8.0f);
    alignas (16) float out[4];
    _mm_store_ps (out, fastmath::tanhPair (in));
    EXPECT_EQ (out[0], fastmath::tanh (0.3f));
    EXPECT_EQ (out[1], fastmath::tanh (-2.5f));
    EXPECT_EQ (out[2], 0.0f);
    EXPECT_EQ (out[3], 0.0f);
}
} // namespace
