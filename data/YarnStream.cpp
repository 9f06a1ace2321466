// Reading a yarn file into a record of the yarn tables. The layout is parsed
// (with all its bounds checks) by the yarn file reader; this maps the fields.

#include "data/YarnStream.h"

#include "colour/CMProfile.h"
#include "colour/LabSRGB.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "platform/PasMath.h"
#include "data/YarnFile.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace data {

// Red is the low byte. Without the chosen profile, a plain sRGB conversion is used.
void RgbToLabBytes(uint32_t Rgb, bool Printer, uint8_t& L8, uint8_t& a8, uint8_t& b8)
{
    const uint8_t R = Rgb & 0xFF, G = (Rgb >> 8) & 0xFF, B = (Rgb >> 16) & 0xFF;
    colour::TCMProfile* p = Printer ? yarn::YarnPrinterProfile : yarn::YarnDisplayProfile;
    if (p) {
        p->RGBToLabBytes(R, G, B, L8, a8, b8);
        return;
    }
    colour::SRGBToLabBytes(R, G, B, L8, a8, b8);
}

// Only the display profile is used here, with sRGB as the fallback.
uint32_t LabBytesToRgb(uint8_t L8, uint8_t a8, uint8_t b8)
{
    uint8_t R, G, B;
    if (yarn::YarnDisplayProfile) {
        yarn::YarnDisplayProfile->LabBytesToRGB(L8, a8, b8, R, G, B);
    } else {
        colour::LabBytesToSRGB(L8, a8, b8, R, G, B);
    }
    return static_cast<uint32_t>(R) | (static_cast<uint32_t>(G) << 8) | (static_cast<uint32_t>(B) << 16);
}

bool ReadYarnStream(const std::string& Name, platform::TStream& Stream, TParamYarnImage& r, uint32_t& Color,
                    bool HandOver)
{
    yarn::TYarnFileData d;
    yarn::TYarnReadError error = yarn::TYarnReadError::None;
    std::string detail;
    bool ok = false;
    try {
        // Any exception while positioning or parsing is caught and turned into a damaged-file
        // error.
        Stream.SetPosition(0);
        ok = yarn::ReadYarnFileData(Stream, d, error, detail);
    } catch (const std::exception& e) {
        // A stream that cannot even be positioned or read counts as damaged.
        error = yarn::TYarnReadError::Damaged;
        detail = e.what();
    }
    // Nothing in the record has been written yet at this point, so a failed read leaves the record
    // untouched.
    if (!ok) {
        switch (error) {
        case yarn::TYarnReadError::NotAYarnFile:
            ShowMsg(TextById("IDS_1096"));
            break;
        case yarn::TYarnReadError::NewerVersion:
            ShowMsg(TextById("IDS_1470"));
            break;
        default:
            // A damaged file whose error detail mentions the picture or PNG gets the bad-picture
            // message naming the file.
            if (detail.find("picture") != std::string::npos || detail.find("PNG") != std::string::npos)
                ShowMsg(TextById("IDS_1105") + Name + TextById("IDS_1106"));
            else
                ShowMsg(TextById("IDS_1089"));
            break;
        }
        return false;
    }
    const int v = d.Version;

    // Mean colour.
    Color = d.MeanColor;
    // From version 11 the mean colour is stored as Lab and RGB is derived from it through the
    // display profile. Versions 3 to 10 store RGB, which is turned into Lab through the printer
    // profile. Older files are averaged from the picture further down.
    if (v >= 11) {
        r.AverageLab = d.MeanLab;
        Color = LabBytesToRgb(r.AverageLab[0], r.AverageLab[1], r.AverageLab[2]);
    } else if (v >= 3) {
        RgbToLabBytes(Color, true, r.AverageLab[0], r.AverageLab[1], r.AverageLab[2]);
    }

    r.Generated = false;
    r.Note = d.Description;

    r.YarnType = d.YarnType;
    r.TwistDirection = d.TwistDirection;
    r.CountValue = d.Count;
    r.CountUnit = d.CountUnit;
    r.Plies = d.Plies;
    r.NmCount = YarnNmCount(d.Count, d.CountUnit, d.Plies);
    // The count text uses the count rounded to two decimals (24.456 shows as 24.46); a non-finite
    // count shows as 0.
    const long double shown = std::isfinite(d.Count) ? platform::Round(static_cast<long double>(d.Count) * 100) / 100.0L : 0;
    r.CountText = YarnCountText(shown, d.CountUnit, d.Plies);

    // A non-finite material factor is stored as 0, which GenerateYarnPicture replaces with 13 when
    // drawing.
    r.MaterialFactor = std::isfinite(d.MaterialFactor) ? d.MaterialFactor : 0.0f;
    r.Twist = d.Twist;
    r.IrregularityLength = d.IrregularitySections;
    r.Irregularity = d.IrregularityAmplitude;
    r.DiameterVariation = d.DiameterVariation;

    r.Relief = d.Relief;
    for (auto& m : r.Materials)
        m = {};
    // An empty composition becomes one row of 100% "Coton". Rows beyond YarnMaterialCount are
    // dropped, and unnamed materials become "Coton".
    if (d.Composition.empty()) {
        r.MaterialCount = 1;
        r.Materials[0] = {"Coton", 100};
    } else {
        r.MaterialCount = static_cast<int32_t>(std::min<size_t>(d.Composition.size(), YarnMaterialCount));
        for (int32_t i = 0; i < r.MaterialCount; ++i) {
            const auto& row = d.Composition[static_cast<size_t>(i)];
            r.Materials[static_cast<size_t>(i)] = {row.Material.empty() ? std::string("Coton") : row.Material,
                                                   row.Percent};
        }
    }
    r.Price = d.Price10000;
    r.Roundness = d.Roundness;
    r.HairLength = d.HairLength;
    r.HairDensity = d.HairDensity;
    r.BodyTop = d.TopRow;
    r.BodyBottom = d.BottomRow;
    r.SpaceRepeat = d.SpaceDyeRepeat;
    r.MulticolourRepeat = d.MulticolourRepeat;
    r.MulticolourRandomMax = d.MulticolourRandomMax;
    r.Fades = d.Washable;

    // Colours beyond YarnColorSlotCount are dropped; unused slots become Lab 255,128,128 with
    // repeat 0.
    const size_t n = std::min<size_t>(d.Colors.size(), YarnColorSlotCount);
    r.ColorCount = static_cast<int32_t>(n);
    r.Colors.fill(yarn::LabPixel(255, 128, 128, 255));
    r.ColorRepeats.fill(0);
    for (size_t i = 0; i < n; ++i) {
        r.Colors[i] = yarn::LabPixel(d.Colors[i].L8, d.Colors[i].a8, d.Colors[i].b8, 255);
        r.ColorRepeats[i] = d.Colors[i].Repeat;
    }
    r.MottleSize = d.ChineSquareSize;
    r.MottleSpacing = d.ChineSpacing;
    r.FibreLines = d.OrientedFibres;

    // The picture.
    r.TopPicture.reset();
    r.BottomPicture.reset();
    r.Picture = NewYarnPicture();
    bool pictureOk = false;
    // The file's pictures are let go as soon as the record has its own copy,
    // so that one file never holds its pictures twice over.
    d.ComponentPictures.clear();
    d.TextureSource.reset();
    if (d.Picture && d.Picture->HasImage()) {
        pictureOk = CopyDibPicture(*d.Picture, *r.Picture);
        d.Picture.reset();
    } else if (d.ForSimulation && HandOver && yarn::SimulationYarnPicture &&
               yarn::SimulationYarnPicture->HasImage()) {
        pictureOk = CopyDibPicture(*yarn::SimulationYarnPicture, *r.Picture);
    }
    // A missing picture only shows a message; reading goes on and ends with True and an empty
    // picture.
    if (!pictureOk)
        ShowMsg(TextById("IDS_1105") + Name + TextById("IDS_1106"));

    // Files older than version 3 store no mean colour: it is taken from the picture.
    if (v < 3) {
        if (r.ColorCount > 1 || r.YarnType > 1) {
            yarn::AverageYarnColorLab(r.Picture.get(), r.ColorCount, r.YarnType, r.AverageLab[0],
                                      r.AverageLab[1], r.AverageLab[2]);
        } else {
            r.AverageLab = {static_cast<uint8_t>(r.Colors[0] & 0xFF), static_cast<uint8_t>((r.Colors[0] >> 8) & 0xFF),
                            static_cast<uint8_t>((r.Colors[0] >> 16) & 0xFF)};
        }
        Color = LabBytesToRgb(r.AverageLab[0], r.AverageLab[1], r.AverageLab[2]);
    }

    // Picture32 is the full copy taken before SplitYarnPicture keeps only the body rows in
    // Picture; the extra fields are reset.
    r.Picture32 = std::make_unique<TDibImage>();
    if (r.Picture->HasImage())
        CopyDibPicture(*r.Picture, *r.Picture32);
    r.Extra1 = r.Extra2 = r.Extra3 = 0;
    SplitYarnPicture(r);

    if (LowMemoryYarnStorage) {
        DeleteRecordTempFiles(r);
        StoreRecordPictures(r);
    }
    return true;
}

bool LoadYarnFile(const std::string& FileName, TParamYarnImage& Record, uint32_t& Color)
{
    std::error_code ec;
    // Files that are not regular files, whose size cannot be read or that exceed 512 MiB are
    // refused before any reading, without a message.
    if (!std::filesystem::is_regular_file(FileName, ec))
        return false;
    // A yarn file within the picture budget is far smaller than this.
    constexpr uintmax_t MaxYarnFileBytes = uintmax_t(512) << 20;
    const uintmax_t size = std::filesystem::file_size(FileName, ec);
    if (ec || size > MaxYarnFileBytes)
        return false;
    platform::TMemoryStream m;
    try {
        m.LoadFromFile(FileName);
    } catch (const std::exception&) {
        return false;
    }
    // HandOver is False, so a file flagged for simulation must carry its own picture.
    return ReadYarnStream(FileName, m, Record, Color, false);
}

} // namespace data
