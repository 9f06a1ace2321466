// The profile-less Lab <-> sRGB fallback against LittleCMS's built-in sRGB
// profile and a D50 Lab profile (relative colorimetric), byte for byte within
// one step.

#include "colour/LabSRGB.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace colour;

TEST(LabSRGB, MatchesLittleCMSBothWays)
{
    // LittleCMS in double precision and unoptimised: no interpolation tables,
    // the matrices and curves themselves.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr); // D50
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, flags);
    cmsHTRANSFORM toRgb = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, flags);
    ASSERT_TRUE(toLab && toRgb);
    auto byte = [](double v) { return int(std::lrint(std::clamp(v, 0.0, 255.0))); };
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                const double rgb[3] = {r / 255.0, g / 255.0, b / 255.0};
                cmsCIELab want;
                cmsDoTransform(toLab, rgb, &want, 1);
                const int wantBytes[3] = {byte(want.L * 2.55), byte(want.a + 128), byte(want.b + 128)};
                uint8_t L8, a8, b8;
                SRGBToLabBytes(uint8_t(r), uint8_t(g), uint8_t(b), L8, a8, b8);
                const int got[3] = {L8, a8, b8};
                for (int k = 0; k < 3; ++k)
                    ASSERT_LE(std::abs(got[k] - wantBytes[k]), 1) << r << "," << g << "," << b << " byte " << k;
                // And back from those Lab bytes.
                const cmsCIELab from{L8 / 2.55, a8 - 128.0, b8 - 128.0};
                double back[3];
                cmsDoTransform(toRgb, &from, back, 1);
                uint8_t R, G, B;
                LabBytesToSRGB(L8, a8, b8, R, G, B);
                const int gotRgb[3] = {R, G, B};
                for (int k = 0; k < 3; ++k)
                    ASSERT_LE(std::abs(gotRgb[k] - byte(back[k] * 255)), 1)
                        << r << "," << g << "," << b << " channel " << k;
            }
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(toRgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);

    // White is the profiles' white, black is black.
    uint8_t L8, a8, b8, R, G, B;
    SRGBToLabBytes(255, 255, 255, L8, a8, b8);
    EXPECT_EQ(L8, 255);
    EXPECT_EQ(a8, 128);
    EXPECT_EQ(b8, 128);
    LabBytesToSRGB(255, 128, 128, R, G, B);
    EXPECT_EQ(R, 255);
    EXPECT_EQ(G, 255);
    EXPECT_EQ(B, 255);
    LabBytesToSRGB(0, 128, 128, R, G, B);
    EXPECT_EQ(R + G + B, 0);
}
