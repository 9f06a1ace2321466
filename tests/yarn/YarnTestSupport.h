/*
 * Shared helpers for the yarn tests: pixel access for both picture types, byte snapshots, byte
 * extractors for packed pixels, slot and repeat setters, a fixture that resets the yarn model's
 * globals, and a profile with identity grids. SetUp restores the model defaults, clears the
 * pictures, twists and profile pointers, and fixes the seed, so every test starts from the same
 * state. TearDown drops the pictures again, and also the textures, the simulation picture and the
 * hand-over stream, so none of them outlives the test. Every pixel is copied as 4 bytes with
 * memcpy, so pixels are handled as native-endian words.
 */
#pragma once
// Shared set-up of the yarn tests: a fresh model with the default editors, a
// fixed seed, and scripted dialogs that record every message.

#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "data/Settings.h"
#include "imaging/Dib.h"
#include "imaging/ZBitMap.h"
#include "platform/Dialogs.h"
#include "platform/PasRandom.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace yarntest {

inline uint32_t Px(const imaging::TDibImage& pic, int32_t x, int32_t y)
{
    uint32_t v;
    std::memcpy(&v, pic.ScanLine(y) + 4 * static_cast<size_t>(x), 4);
    return v;
}
inline void SetPx(imaging::TDibImage& pic, int32_t x, int32_t y, uint32_t v)
{
    std::memcpy(pic.ScanLine(y) + 4 * static_cast<size_t>(x), &v, 4);
}
// A TZBitmap is addressed through its Rows() table of row pointers, not through ScanLine.
inline uint32_t Px(const imaging::TZBitmap& p, int32_t x, int32_t y)
{
    uint32_t v;
    std::memcpy(&v, p.Rows()[size_t(y)] + 4 * size_t(x), 4);
    return v;
}
inline void SetPx(imaging::TZBitmap& p, int32_t x, int32_t y, uint32_t v)
{
    std::memcpy(p.Rows()[size_t(y)] + 4 * size_t(x), &v, 4);
}
// A picture without pixels gives an empty vector, so two such pictures compare equal.
inline std::vector<uint8_t> Bytes(const imaging::TDibImage& pic)
{
    if (!pic.HasImage())
        return {};
    return std::vector<uint8_t>(pic.Bits, pic.Bits + pic.BitsSize);
}
// The word is split into byte 0, byte 1, byte 2 and the top byte. For example, 0x80402010 gives L
// 0x10, a 0x20, b 0x40 and alpha 0x80.
inline uint8_t L8(uint32_t p) { return static_cast<uint8_t>(p & 0xFF); }
inline uint8_t A8(uint32_t p) { return static_cast<uint8_t>((p >> 8) & 0xFF); }
inline uint8_t B8(uint32_t p) { return static_cast<uint8_t>((p >> 16) & 0xFF); }
inline uint8_t Alpha(uint32_t p) { return static_cast<uint8_t>(p >> 24); }

// Sets slot i's base colour and its shades with the present relief.
inline void SetSlot(int i, uint8_t L, uint8_t a, uint8_t b)
{
    yarn::YarnColors[i] = yarn::MakeYarnColorSlot(yarn::LabPixel(L, a, b), yarn::YarnEditors.ContrastEdit);
}
// Slot i's repeat is kept as text in row i + 1, column 2, of the colour grid cells.
inline void SetRepeat(int i, int r) { yarn::ColorGridCells[i + 1][2] = std::to_string(r); }

class YarnFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        yarn::SetYarnModelDefaults();
        data::ScreenCalibrationWidth = 50;
        data::ShinyYarns = false;
        for (auto& p : yarn::ComponentYarnImages)
            p.reset();
        yarn::ComponentYarnTwist.fill(0);
        yarn::WizardYarnPicture.reset();
        yarn::CurrentYarnPicture.reset();
        yarn::ExportYarnPicture.reset();
        yarn::ShowYarnPicture = nullptr;
        yarn::YarnDisplayProfile = nullptr;
        yarn::YarnPrinterProfile = nullptr;
        // A fixed seed makes every random draw within a test repeatable.
        platform::RandSeed = 12345;
    }
    void TearDown() override
    {
        yarn::ShowYarnPicture = nullptr;
        yarn::YarnDisplayProfile = nullptr;
        yarn::YarnPrinterProfile = nullptr;
        yarn::CurrentYarnPicture.reset();
        yarn::ExportYarnPicture.reset();
        yarn::WizardYarnPicture.reset();
        for (auto& p : yarn::ComponentYarnImages)
            p.reset();
        for (auto& p : yarn::ComponentYarnTextures)
            p.reset();
        yarn::SimulationYarnPicture.reset();
        yarn::YarnHandOverStream.reset();
    }
    // Colour count n with distinct colours in the slots.
    void SetColours(int n)
    {
        yarn::YarnEditors.fil_nbcolor = n;
        // The count is written first and its change handler runs afterwards, so the handler sees
        // the new count before the slots are filled.
        yarn::fil_nbcolorValueChanged();
        // Slot i gets L 60 + 15i, a 100 + 10i and b i. For example, slot 2 is (90, 120, 2). The L
        // values stay within a byte for up to 14 colours.
        for (int i = 0; i < n; ++i)
            SetSlot(i, static_cast<uint8_t>(60 + 15 * i), static_cast<uint8_t>(100 + 10 * i),
                    static_cast<uint8_t>(i));
    }
    platform::TScopedScriptedDialogs dialogs;
};

// A profile whose grids map each byte triple to itself: Lab (L8, a8, b8) gives
// RGB (L8, a8, b8), stored blue first, so a conversion swaps bytes 0 and 2.
inline std::unique_ptr<colour::TCMProfile> IdentityProfile()
{
    // Each grid is 2 × 2 × 2 with corners at 0 and 255. Point i has 255 in its first component
    // when bit 2 of i is set, in its second when bit 1 is set, and in its third when bit 0 is set.
    // For example, point 6 is (255, 255, 0), so trilinear interpolation returns its input
    // unchanged.
    auto grid = [] {
        auto g = std::make_unique<colour::TInterpLinearTriplet>();
        g->dim1 = g->dim2 = g->dim3 = 2;
        g->count = 8;
        g->points.resize(8);
        for (int i = 0; i < 8; ++i)
            g->points[size_t(i)] =
                colour::TTriplet{(i & 4) ? 255.f : 0.f, (i & 2) ? 255.f : 0.f, (i & 1) ? 255.f : 0.f};
        return g;
    };
    auto p = std::make_unique<colour::TCMProfile>();
    p->LabToRGBInterp = grid();
    p->RGBToLabInterp = grid();
    // Converters are selected only after both grids are in place.
    p->SelectConverters();
    return p;
}

} // namespace yarntest
