// The warp and weft yarn tables and the pictures of their yarns.

#include "data/YarnTables.h"

#include "colour/CMProfile.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "data/YarnStream.h"
#include "platform/PasMath.h"
#include "platform/PasRandom.h"
#include "data/FabricModel.h"
#include "data/YarnFile.h"
#include "data/YarnUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace data {

// Each table holds one row per colourway, created the first time operator[] touches it.
TYarnTable WarpYarns;
TYarnTable WeftYarns;
// The colours and file names are kept per colourway for 32 slots each.
std::array<std::array<uint32_t, 32>, YarnColorwayCount> WarpYarnColors{};
std::array<std::array<uint32_t, 32>, YarnColorwayCount> WeftYarnColors{};
std::array<std::array<std::string, 32>, YarnColorwayCount> WarpYarnFiles;
std::array<std::array<std::string, 32>, YarnColorwayCount> WeftYarnFiles;
// When True, RestoreYarnPictures reports a failing slot without showing its message.
bool SilentYarnRestore = false;

// The rows vector is sized on first use, and the colourway is clamped, so -1 reaches row 0 and too
// large an index reaches the last row. A newly made row is filled by the row fill when one is set.
TYarnTable::TRow& TYarnTable::operator[](int Colorway)
{
    if (rows_.empty())
        rows_.resize(YarnColorwayCount);
    auto& row = rows_[static_cast<size_t>(std::clamp(Colorway, 0, YarnColorwayCount - 1))];
    if (!row) {
        row = std::make_unique<TRow>();
        if (fill_)
            fill_(*row);
    }
    return *row;
}

// Unlike operator[], this never creates a row: it returns null for an unmade row or a colourway
// out of range.
TYarnTable::TRow* TYarnTable::Existing(int Colorway)
{
    if (rows_.empty() || Colorway < 0 || Colorway >= YarnColorwayCount)
        return nullptr;
    return rows_[static_cast<size_t>(Colorway)].get();
}

// Setting a fill also refills every row already made, overwriting their records.
void TYarnTable::SetRowFill(std::function<void(TRow&)> Fill)
{
    fill_ = std::move(Fill);
    if (fill_)
        for (auto& row : rows_)
            if (row)
                fill_(*row);
}

// Counts only the rows created so far.
int TYarnTable::MadeRows() const
{
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const auto& r) { return r != nullptr; }));
}

// ---- counts ------------------------------------------------------------------------------

long double YarnNmCount(long double Count, int32_t Unit, int32_t Plies)
{
    // The negated test also rejects NaN.
    if (!(Count > 0))
        return 0;
    long double nm;
    switch (Unit) {
    case 0: nm = Count; break;
    // Tex 25 gives 40 Nm, and Ne 30 gives 30 × 61/36 ≈ 50.8 Nm.
    case 1: nm = 1000.0L / Count; break;
    case 2: nm = 10000.0L / Count; break;
    case 3: nm = 9000.0L / Count; break;
    case 4: nm = Count * 61.0L / 36.0L; break;
    default: return 0;
    }
    // The result is per ply, with fewer than one ply treated as one; 40 Nm with 2 plies gives 20.
    return nm / std::max<int32_t>(Plies, 1);
}

namespace {

// The number as the program shows counts: up to 15 significant digits of the
// single, without trailing zeros.
std::string FormatCount(long double Count)
{
    char buf[64];
    // Printing goes through a float with 7 significant digits. An exponent form falls back to four
    // fixed decimals with trailing zeros and the point trimmed, so 0.00001 prints as "0".
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(static_cast<float>(Count)));
    std::string s = buf;
    if (s.find_first_of("eE") != std::string::npos) {
        std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(static_cast<float>(Count)));
        s = buf;
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

bool FileExists(const std::string& Name)
{
    std::error_code ec;
    // An empty name never counts as an existing file.
    return !Name.empty() && std::filesystem::is_regular_file(Name, ec);
}

// Removal errors are ignored, and the name is always cleared so the record no longer points to the
// file.
void DeleteFileIfAny(std::string& Name)
{
    if (!Name.empty()) {
        std::error_code ec;
        std::filesystem::remove(Name, ec);
    }
    Name.clear();
}

} // namespace

// Nm 40 with 2 plies gives "Nm 40/2", and Tex 25 with one ply gives "25 Tex"; an unknown unit
// shows the bare number.
std::string YarnCountText(long double Count, int32_t Unit, int32_t Plies)
{
    const std::string n = FormatCount(Count);
    std::string s;
    switch (Unit) {
    case 0: s = "Nm " + n; break;
    case 1: s = n + " Tex"; break;
    case 2: s = n + " Decitex"; break;
    case 3: s = n + " Denier"; break;
    case 4: s = "Ne " + n; break;
    default: s = n; break;
    }
    if (Plies > 1) {
        s += '/';
        s += std::to_string(Plies);
    }
    return s;
}

// ---- records -------------------------------------------------------------------------------

void InitYarnFromCount(TParamYarnImage& r, int32_t Unit, int32_t Plies, uint32_t Color,
                       const std::string& Material, long double Count)
{
    r.Generated = true;
    r.YarnType = 0;
    r.CountValue = static_cast<float>(Count);
    r.CountUnit = Unit;
    r.Plies = Plies;
    r.NmCount = YarnNmCount(Count, Unit, Plies);
    r.CountText = YarnCountText(Count, Unit, Plies);
    // The twist is 8 turns per metre per Nm, so 40 Nm gets 320.
    r.Twist = static_cast<int32_t>(platform::Round(r.NmCount * 400.0L / 50.0L));
    r.TwistDirection = 0;
    r.ColorRepeats.fill(0);
    r.ColorRepeats[0] = 1;
    uint8_t L8 = 255, a8 = 128, b8 = 128;
    // Pure white skips the conversion and keeps Lab 255,128,128; every colour slot gets the same
    // Lab pixel.
    if ((Color & 0xFFFFFFu) != 0xFFFFFFu) {
        RgbToLabBytes(Color, false, L8, a8, b8);
    }
    r.Colors.fill(yarn::LabPixel(L8, a8, b8, 255));
    r.LimitRelief = r.LimitRoundness = true;
    r.Relief = 25;
    r.Roundness = 10;
    r.FibreLines = true;
    r.MottleSize = 2;
    r.MottleSpacing = 0;
    r.Fades = false;
    r.FadeWave = 0;
    r.Irregularity = 25;
    r.IrregularityLength = 20;
    r.MaterialCount = 1;
    for (auto& m : r.Materials)
        m = {};
    r.Materials[0] = {Material, 100};
    r.MaterialFactor = 13;
    r.Split = false;
    r.Price = 60000;
    r.DiameterVariation = r.HairLength = r.HairDensity = 0;
    r.BodyTop = 0;
    r.BodyBottom = 19;
    r.ColorCount = 1;
    r.Note.clear();
}

void InitDefaultYarns()
{
    // Each default slot gets a random RGB colour, and every colourway of warp and weft starts with
    // the same colours.
    std::array<uint32_t, UsedYarnSlots> colors{};
    for (auto& color : colors)
        color = static_cast<uint32_t>(platform::Random(255)) | (static_cast<uint32_t>(platform::Random(255)) << 8) |
                (static_cast<uint32_t>(platform::Random(255)) << 16);
    // The colours through the display profile of now, whenever a colourway
    // receives its default yarns (when it is first used).
    std::array<decltype(TParamYarnImage::Colors), UsedYarnSlots> labs{};
    for (int k = 0; k < UsedYarnSlots; ++k) {
        TParamYarnImage probe;
        InitYarnFromCount(probe, 0, 1, colors[size_t(k)], "Coton", 40);
        labs[size_t(k)] = probe.Colors;
        for (int c = 0; c < YarnColorwayCount; ++c) {
            WarpYarnColors[size_t(c)][size_t(k)] = colors[size_t(k)];
            WeftYarnColors[size_t(c)][size_t(k)] = colors[size_t(k)];
        }
    }
    // The lambda captures copies of both arrays. It overwrites the Lab that InitYarnFromCount
    // derives with the one computed above, so rows made later keep the colours of this call.
    auto fill = [colors, labs](TYarnTable::TRow& row) {
        for (int k = 0; k < UsedYarnSlots; ++k) {
            InitYarnFromCount(row[size_t(k)], 0, 1, colors[size_t(k)], "Coton", 40);
            row[size_t(k)].Colors = labs[size_t(k)];
        }
    };
    WarpYarns.SetRowFill(fill);
    WeftYarns.SetRowFill(fill);
}

// ---- picture blocks ----------------------------------------------------------------------------

void WriteYarnPictureBlock(TDibImage& Picture, platform::TStream& Stream)
{
    yarn::WriteYarnPicture(Picture, Stream, false);
}

void ReadYarnPictureBlock(TDibImage& Picture, platform::TStream& Stream, bool Raw)
{
    yarn::ReadYarnPicture(Picture, Stream, Raw);
}

// Gives an empty name when no temporary name could be made. A failed write removes the partial
// file and also gives an empty name.
std::string StoreYarnPictureTemp(TDibImage& Picture)
{
    std::string name;
    MakeTempYarnName(name);
    if (name.empty())
        return name;
    try {
        platform::TMemoryStream m;
        WriteYarnPictureBlock(Picture, m);
        m.SaveToFile(name);
    } catch (const std::exception&) {
        DeleteFileIfAny(name);
    }
    return name;
}

// False for a missing file or any exception while reading; Picture may then hold part of the data.
bool LoadYarnPictureTemp(TDibImage& Picture, const std::string& FileName)
{
    if (!FileExists(FileName))
        return false;
    try {
        platform::TMemoryStream m;
        m.LoadFromFile(FileName);
        m.SetPosition(0);
        ReadYarnPictureBlock(Picture, m, false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ReadPngYarnPicture(TDibImage& Picture, platform::TStream& Stream)
{
    // Loading into a fresh picture means a failing PNG leaves Picture unchanged and only shows the
    // message.
    auto fresh = std::make_unique<TDibImage>();
    try {
        yarn::LoadPngToDib(*fresh, Stream);
    } catch (const std::exception&) {
        ShowMsg(TextById("IDS_1089"));
        return;
    }
    CopyDibPicture(*fresh, Picture);
}

// ---- pictures of the records ---------------------------------------------------------------

std::unique_ptr<TDibImage> NewYarnPicture()
{
    return std::make_unique<TDibImage>(MappedYarnPictures);
}

// False when the source is empty, the assignment fails or the target ends without pixels.
bool CopyDibPicture(TDibImage& Source, TDibImage& Target)
{
    if (!Source.HasImage())
        return false;
    return Target.Assign(&Source) && Target.HasImage();
}

namespace {

// Rows [First, Last] of Source as a new 32-bit picture.
std::unique_ptr<TDibImage> CopyRows(TDibImage& Source, int32_t First, int32_t Last)
{
    // If the new picture cannot be created, it is returned empty. Each row copies width × 4 bytes,
    // so Source must be 32-bit, as SplitYarnPicture checks.
    auto p = NewYarnPicture();
    const int32_t w = Source.GetWidth();
    if (!imaging::NewDib32(p.get(), w, Last - First + 1))
        return p;
    for (int32_t y = First; y <= Last; ++y)
        std::memcpy(p->ScanLine(y - First), Source.ScanLine(y), static_cast<size_t>(w) * 4);
    return p;
}

} // namespace

// Cuts the picture into top rows, body and bottom rows, and r.Picture becomes the body. A 30-row
// picture with body 5..24 gives 5 top rows, 20 body rows and 5 bottom rows.
void SplitYarnPicture(TParamYarnImage& r)
{
    r.TopPicture.reset();
    r.BottomPicture.reset();
    TDibImage* pic = r.Picture.get();
    const bool has32 = pic && pic->HasImage() && pic->GetBitCount() == 32;
    const int32_t h = has32 ? std::abs(pic->GetHeight()) : 0;
    // A 20-row picture whose 20-row body starts at 0 is kept whole, with no top or bottom picture.
    if (r.BodyBottom == r.BodyTop + 19 && h == 20) {
        r.Split = false;
        return;
    }
    // A body outside the picture (or an empty picture) cannot be split.
    if (!has32 || r.BodyTop < 0 || r.BodyBottom < r.BodyTop || r.BodyBottom >= h) {
        r.Split = false;
        return;
    }
    r.Split = true;
    // A side with no rows gets an empty picture, not null.
    if (r.BodyTop > 0)
        r.TopPicture = CopyRows(*pic, 0, r.BodyTop - 1);
    else
        r.TopPicture = NewYarnPicture();
    if (r.BodyBottom < h - 1)
        r.BottomPicture = CopyRows(*pic, r.BodyBottom + 1, h - 1);
    else
        r.BottomPicture = NewYarnPicture();
    r.Picture = CopyRows(*pic, r.BodyTop, r.BodyBottom);
}

void DeleteRecordTempFiles(TParamYarnImage& r)
{
    DeleteFileIfAny(r.PictureTempName);
    DeleteFileIfAny(r.TopTempName);
    DeleteFileIfAny(r.BottomTempName);
}

void StoreRecordPictures(TParamYarnImage& r)
{
    // Each non-empty picture is written to a new temporary file and released. An empty or missing
    // one clears its name so RestoreRecord skips it.
    auto store = [](std::unique_ptr<TDibImage>& pic, std::string& name) {
        if (pic && pic->HasImage()) {
            name = StoreYarnPictureTemp(*pic);
            pic.reset();
        } else {
            name.clear();
        }
    };
    store(r.Picture, r.PictureTempName);
    store(r.TopPicture, r.TopTempName);
    store(r.BottomPicture, r.BottomTempName);
    // Picture32 is dropped without being stored.
    r.Picture32.reset();
}

void FreeYarnPictures(bool DeleteTempFiles, bool KeepColorway0)
{
    // File names are cleared in every colourway, including colourway 0 when KeepColorway0 is set.
    for (int c = 0; c < YarnColorwayCount; ++c) {
        for (int k = 0; k < ClearedYarnSlots; ++k) {
            WarpYarnFiles[c][k].clear();
            WeftYarnFiles[c][k].clear();
        }
    }
    // Colourways never used hold no pictures and are not made for this.
    for (TYarnTable* table : {&WarpYarns, &WeftYarns}) {
        for (int c = KeepColorway0 ? 1 : 0; c < YarnColorwayCount; ++c) {
            TYarnTable::TRow* row = table->Existing(c);
            if (!row)
                continue;
            for (int k = 0; k < ClearedYarnSlots; ++k) {
                TParamYarnImage& r = (*row)[size_t(k)];
                r.Picture.reset();
                r.TopPicture.reset();
                r.BottomPicture.reset();
                r.Picture32.reset();
                // Temporary files are removed only on request and only in low-memory storage,
                // where they exist.
                if (DeleteTempFiles && LowMemoryYarnStorage)
                    DeleteRecordTempFiles(r);
            }
        }
    }
    if (FreeSimulationYarnPictures)
        FreeSimulationYarnPictures();
}

std::function<void()> FreeSimulationYarnPictures;

namespace {

// The main picture must load. The top and bottom pictures are loaded only when a temporary name
// was kept for them.
bool RestoreRecord(TParamYarnImage& r)
{
    r.Picture = NewYarnPicture();
    if (!LoadYarnPictureTemp(*r.Picture, r.PictureTempName))
        return false;
    if (!r.TopTempName.empty()) {
        r.TopPicture = NewYarnPicture();
        if (!LoadYarnPictureTemp(*r.TopPicture, r.TopTempName))
            return false;
    }
    if (!r.BottomTempName.empty()) {
        r.BottomPicture = NewYarnPicture();
        if (!LoadYarnPictureTemp(*r.BottomPicture, r.BottomTempName))
            return false;
    }
    return true;
}

int32_t UsedSlots(int32_t n) { return std::clamp(n, 0, UsedYarnSlots); }

} // namespace

// The warp flag: True for a warp slot, in the restore as in the check.
bool RestoreYarnPictures(int32_t& Index, bool& IsWarp)
{
    // Records the first slot that fails, with True for warp, and stops the restore there.
    auto fail = [&](int32_t k, bool warp) {
        Index = k;
        IsWarp = warp;
        if (!SilentYarnRestore)
            ShowMsg(TextById("IDS_1108"));
        return false;
    };
    // Weft slots are restored before warp slots, in the current colourways; operator[] creates and
    // fills a row that was never made.
    for (int32_t k = 0; k < UsedSlots(WeftYarnCount); ++k)
        if (!RestoreRecord(WeftYarns[CurrentWeftColourway][k]))
            return fail(k, false);
    for (int32_t k = 0; k < UsedSlots(WarpYarnCount); ++k)
        if (!RestoreRecord(WarpYarns[CurrentWarpColourway][k]))
            return fail(k, true);
    return true;
}

void ScrambleDibPixels(TDibImage& Source, TDibImage& Target, int32_t Radius, int32_t Chance)
{
    // Only a 32-bit copy is scrambled.
    if (!CopyDibPicture(Source, Target) || Target.GetBitCount() != 32)
        return;
    const int32_t w = Target.GetWidth(), h = std::abs(Target.GetHeight());
    for (int32_t y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(Target.ScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            // Chance is out of 20. Source pixels are read from the unscrambled source and clamped
            // to the edges, so moved pixels never move again.
            if (platform::Random(20) < Chance) {
                const int32_t sy = std::clamp(y + platform::Random(2 * Radius) - Radius, 0, h - 1);
                const int32_t sx = std::clamp(x + platform::Random(2 * Radius) - Radius, 0, w - 1);
                dst[x] = reinterpret_cast<const uint32_t*>(Source.ScanLine(sy))[sx];
            }
        }
    }
}

} // namespace data

// ---- the data module ---------------------------------------------------------------------------

#include "data/DM.h"

bool TDM::CheckYarnPictures(int32_t& Index, bool& IsWarp)
{
    // In low-memory storage the pictures are reloaded first, and a restore failure is reported as
    // is.
    if (data::LowMemoryYarnStorage && !data::RestoreYarnPictures(Index, IsWarp))
        return false;
    auto has = [](const data::TParamYarnImage& r) { return r.Picture && r.Picture->HasImage(); };
    // Warp slots are checked before weft, the reverse of the restore order; the first slot without
    // a picture is reported.
    for (int32_t k = 0; k < std::clamp(WarpYarnCount, 0, data::UsedYarnSlots); ++k)
        if (!has(data::WarpYarns[CurrentWarpColourway][k])) {
            Index = k;
            IsWarp = true;
            return false;
        }
    for (int32_t k = 0; k < std::clamp(WeftYarnCount, 0, data::UsedYarnSlots); ++k)
        if (!has(data::WeftYarns[CurrentWeftColourway][k])) {
            Index = k;
            IsWarp = false;
            return false;
        }
    return true;
}

// ---- bitmaps of the fancy-yarn wizard ------------------------------------------------------

#include "imaging/ZBitMap.h"

namespace data {

void CopyZBitmap(imaging::TZBitmap& Source, imaging::TZBitmap& Target)
{
    // Copying a bitmap onto itself is skipped. If the copy throws, the target is freed rather than
    // left half-copied.
    if (&Source == &Target)
        return;
    try {
        Source.CopyTo(imaging::mmMemory, "", &Target, nullptr, true);
    } catch (const std::exception&) {
        Target.FreeImage();
    }
}

// Does the same as CopyZBitmap.
void CopyZBitmapBits(imaging::TZBitmap& Source, imaging::TZBitmap& Target) { CopyZBitmap(Source, Target); }

} // namespace data
