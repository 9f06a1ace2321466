// Makes the colour profiles that the program ships, by sampling LittleCMS:
//   OldDisplay.cmp         screen, device kind 1: Lab->RGB as a complete table,
//                          RGB->Lab as a 52 x 52 x 52 grid
//   OldPrinter.cmp         printer, device kind 0, the same conversions
//   CMProfileStandard.cmp  the last fallback, device kind 1: both directions as
//                          52 x 52 x 52 grids (small, interpolated)
// The device is sRGB (IEC 61966-2-1); the Lab side is CIELAB D50, 2 degrees,
// relative colorimetric. Usage: vexo-make-profiles <folder>

#include "profilefile_writer.h"

#include <lcms2.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kNodes = 52; // node i stands for the byte i x 5
constexpr double kDate = 46000.0; // 2025-12-09, fixed so that the files are reproducible

struct Transforms {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM labToRGB8 = cmsCreateTransform(lab, TYPE_Lab_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsHTRANSFORM labToRGB16 = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                                  cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsHTRANSFORM rgbToLab = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                                cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ~Transforms()
    {
        cmsDeleteTransform(labToRGB8);
        cmsDeleteTransform(labToRGB16);
        cmsDeleteTransform(rgbToLab);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
    }
};

// Every Lab byte triplet (L8, a8, b8) in table order to (R, G, B).
std::vector<uint8_t> LabToRGBTable(const Transforms& t)
{
    const size_t n = size_t(colour::CMProfileLUTEntries);
    std::vector<uint8_t> in(n * 3), out(n * 3);
    for (size_t i = 0; i < n; ++i) {
        in[i * 3] = uint8_t(i >> 16);
        in[i * 3 + 1] = uint8_t(i >> 8);
        in[i * 3 + 2] = uint8_t(i);
    }
    cmsDoTransform(t.labToRGB8, in.data(), out.data(), cmsUInt32Number(n));
    return out;
}

float Clamp255(double v) { return float(std::clamp(v, 0.0, 255.0)); }

// Grid over the RGB bytes: node values are Lab bytes as Singles (L* x 2.55, a* + 128, b* + 128).
profilewriter::TGrid RGBToLabGrid(const Transforms& t)
{
    profilewriter::TGrid g(kNodes, kNodes, kNodes);
    for (int r = 0; r < kNodes; ++r)
        for (int gg = 0; gg < kNodes; ++gg)
            for (int b = 0; b < kNodes; ++b) {
                const uint8_t rgb[3] = {uint8_t(r * 5), uint8_t(gg * 5), uint8_t(b * 5)};
                cmsCIELab lab;
                cmsDoTransform(t.rgbToLab, rgb, &lab, 1);
                float* v = g.Node(r, gg, b);
                v[0] = Clamp255(lab.L * 2.55);
                v[1] = Clamp255(lab.a + 128.0);
                v[2] = Clamp255(lab.b + 128.0);
            }
    return g;
}

// Grid over the Lab bytes: node values are R, G, B as Singles, clamped to the device range.
profilewriter::TGrid LabToRGBGrid(const Transforms& t)
{
    profilewriter::TGrid g(kNodes, kNodes, kNodes);
    for (int l = 0; l < kNodes; ++l)
        for (int a = 0; a < kNodes; ++a)
            for (int b = 0; b < kNodes; ++b) {
                const cmsCIELab lab{l * 5 / 2.55, a * 5 - 128.0, b * 5 - 128.0};
                uint16_t rgb[3];
                cmsDoTransform(t.labToRGB16, &lab, rgb, 1);
                float* v = g.Node(l, a, b);
                for (int k = 0; k < 3; ++k)
                    v[k] = Clamp255(rgb[k] / 257.0);
            }
    return g;
}

profilewriter::TProfileContent BaseContent(const std::string& name, int kind)
{
    profilewriter::TProfileContent s;
    s.version = 7;
    s.date = kDate;
    s.owner = "Vexo-Yarn";
    s.name = name;
    s.description1 = "sRGB (IEC 61966-2-1), CIELAB D50 2 degrees, relative colorimetric\r\n"
                     "Sampled from LittleCMS 2\r\n";
    s.description2 = "";
    s.deviceKind = kind;
    s.descriptionFlag = 0;
    s.descriptionNumber = 0;
    s.generation = 2;
    s.illuminant = 0; // D50
    s.observer = 2;
    s.colorRecordVersion = 4;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        Transforms t;
        if (!t.labToRGB8 || !t.labToRGB16 || !t.rgbToLab) {
            std::fprintf(stderr, "LittleCMS transforms could not be made\n");
            return 1;
        }
        const std::vector<uint8_t> table = LabToRGBTable(t);
        const profilewriter::TGrid rgbToLab = RGBToLabGrid(t);
        const profilewriter::TGrid labToRGB = LabToRGBGrid(t);

        auto display = BaseContent("OldDisplay", 1);
        display.labToRGBIsTable = true;
        display.labToRGBTable = table.data();
        display.rgbToLabGrid = rgbToLab;
        profilewriter::WriteProfileFile(folder + "/OldDisplay.cmp", display);

        auto printer = BaseContent("OldPrinter", 0);
        printer.labToRGBIsTable = true;
        printer.labToRGBTable = table.data();
        printer.rgbToLabGrid = rgbToLab;
        profilewriter::WriteProfileFile(folder + "/OldPrinter.cmp", printer);

        auto standard = BaseContent("CMProfileStandard", 1);
        standard.labToRGBGrid = labToRGB;
        standard.rgbToLabGrid = rgbToLab;
        profilewriter::WriteProfileFile(folder + "/CMProfileStandard.cmp", standard);
        namespace fs = std::filesystem;
        for (const char* f : {"OldDisplay.cmp", "OldPrinter.cmp", "CMProfileStandard.cmp"})
            fs::permissions(folder + "/" + f, fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
