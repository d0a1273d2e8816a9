// The Q14 sine and cosine tables: reference rows, the whole tables against
// 16384 * sin truncated toward zero with the four fixed half values, and the
// cosine as the sine shifted by 90 degrees.
#include <gtest/gtest.h>

#include <cmath>

#include "figure/trig.h"

namespace {

struct TrigRow {
    int degrees;
    int16_t sine;
    int16_t cosine;
};

const TrigRow REFERENCE_ROWS[] = {
    {0, 0, 16384},      {1, 285, 16381},    {2, 571, 16374},      {30, 8192, 14188},
    {45, 11585, 11585}, {90, 16384, 0},     {150, 8191, -14188},  {181, -285, -16381},
    {270, -16384, 0},   {330, -8191, 14188}, {359, -285, 16381},
};

// 16384 * sin(degrees) truncated toward zero. Values that are whole numbers
// in exact arithmetic (0, +-8192, +-16384) come out of sinl a hair off, so
// anything within 1e-6 of an integer is taken as that integer first.
int16_t truncated_sine(int degrees) {
    const long double pi = 3.141592653589793238462643383279502884L;
    const long double exact = 16384.0L * std::sin(static_cast<long double>(degrees) * pi / 180.0L);
    const long double nearest = std::round(exact);
    const long double value = std::fabs(exact - nearest) < 1e-6L ? nearest : exact;
    return static_cast<int16_t>(std::trunc(value));
}

// The table's definition: the truncated sine, with the four values fixed
// where the sine is exactly one half.
int16_t defined_sine(int degrees) {
    switch (degrees) {
        case 30: return 8192;
        case 150: return 8191;
        case 210: return -8192;
        case 330: return -8191;
        default: return truncated_sine(degrees);
    }
}

TEST(TrigTables, ReferenceRows) {
    for (const TrigRow& row : REFERENCE_ROWS) {
        SCOPED_TRACE(row.degrees);
        EXPECT_EQ(sin_q14[row.degrees], row.sine);
        EXPECT_EQ(cos_q14[row.degrees], row.cosine);
    }
}

TEST(TrigTables, SineIsTruncatedQ14SineWithFixedHalfValues) {
    for (int i = 0; i < 360; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sin_q14[i], defined_sine(i));
    }
}

TEST(TrigTables, CosineIsSineShiftedByNinetyDegrees) {
    for (int i = 0; i < 360; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cos_q14[i], sin_q14[(i + 90) % 360]);
    }
}

}  // namespace
