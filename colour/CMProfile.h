#pragma once
// The system's own colour profile: two conversions between 8-bit CIELAB and a
// device's 8-bit RGB, one in each direction, each held as a complete table of
// 2^24 entries or as a trilinear grid. Profiles are read from ".cmp"/".cmr"
// files (see CMProfileFile.cpp for the layout); the system never writes them.
//
// Encodings:
//   Lab bytes            L8 = round(L* x 2.55), a8 = round(a* + 128), b8 = round(b* + 128)
//   packed Lab pixel     byte 0 L8, byte 1 a8, byte 2 b8, byte 3 carried through
//   packed RGB pixel     byte 0 B, byte 1 G, byte 2 R, byte 3 carried through
//   3-byte Lab record    L8, a8, b8;   3-byte RGB record  B, G, R
//
// After a profile is read it is only read: any number of threads may convert
// through one profile at the same time.

#include "platform/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imaging { class TDibImage; }
namespace platform { class TMappedFileRange; }

namespace colour {

class TCMProfile;
class TColorLib;
using TColorLibList = std::vector<std::unique_ptr<TColorLib>>;
class TInterpLinearTriplet;
class TInterpTriplNonLinearCtrlPts;

// ---- shared types -----------------------------------------------------------

// The 32-byte header that starts every profile file.
struct TCMProfileHeader {
    uint8_t SignatureLength = 19;
    char Signature[19] = {'c', 'm', 'p', 'r', 'o', 'f', 'i', 'l', 'e', 'F',
                          'I', 'L', 'E', 'F', 'O', 'R', 'M', 'A', 'T'};
    int32_t Version = 7;
    double CreationDate = 0; // days since 1899-12-30; the fraction is the time of day
};

constexpr int32_t CMProfileCurrentVersion = 7;
constexpr const char* CMProfileSignature = "cmprofileFILEFORMAT";
// Entries of a complete conversion table: one for every byte triplet.
constexpr int64_t CMProfileLUTEntries = 16777216;

// Pixel arrays handed to the profile: 3 = three bytes per pixel, 4 = one packed
// 32-bit pixel whose fourth byte passes through unchanged.
constexpr int32_t PixelType3Bytes = 3;
constexpr int32_t PixelType32Bits = 4;

// Index of the table entry of the input triplet (c1, c2, c3); c1 varies slowest.
constexpr int32_t LUTIndex(uint8_t c1, uint8_t c2, uint8_t c3)
{
    return (int32_t(c1) << 16) | (int32_t(c2) << 8) | int32_t(c3);
}

// A Lab correction (dL, da, db), measured against a print.
struct TLabCorrection {
    float dL = 0, da = 0, db = 0;
};

// One ranked colour of the nearest-colour search.
struct TItemTriDeltaE {
    float Difference = 0;
    int32_t Index = 0;
};
// -1, 0 or 1 by ascending difference.
int CompareItemTriDeltaE(const TItemTriDeltaE& Item1, const TItemTriDeltaE& Item2);

using TTabInteger = std::vector<int32_t>;

// Called while a profile's table is read, and once with 0 when reading ends.
using TCMProfileProgressEvent = std::function<void(TCMProfile* Sender, int32_t Percent)>;

// A profile file that cannot be read: damaged, truncated or of an unknown
// version. Derives from the stream read error, which the readers let through.
class EProfileError : public platform::EReadError {
public:
    using platform::EReadError::EReadError;
};

// A conversion that cannot run (no profile, a pixel type other than 3 or 4).
class EConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- the owner field of profile files ----------------------------------------

// The pass phrase of the owner cipher. A setting: the default is the value the
// profile files were made with, and the settings layer may override it.
std::string ProfileOwnerPassPhrase();
void SetProfileOwnerPassPhrase(const std::string& PassPhrase);
// The stored owner bytes (Base64 of the RC4-enciphered text, keyed with the
// SHA-1 of the pass phrase) replaced by the owner text (UTF-8).
void ProfileOwnerCipher(std::string& Owner);
// The reverse, for tools that write profiles: owner text to stored bytes.
std::string ProfileOwnerEncipher(const std::string& Owner);

// The pass phrase that keys the DataColor conversion file ("SF600.cmi"). A
// setting like the profile owner's: the default is the value the shipped
// files were made with; the settings pass may override it. Never logged or
// shown.
std::string ConversionFilePassPhrase();
void SetConversionFilePassPhrase(const std::string& PassPhrase);
// Back to the default.
void ResetConversionFilePassPhrase();

// RC4 in place (enciphering and deciphering are the same); the cipher state is
// wiped before returning.
void RC4Crypt(const uint8_t* Key, size_t KeyLength, uint8_t* Data, size_t Length);

// ---- colour-library list files (".clr") ----------------------------------------
// Byte version (4 or less), byte 0, Int32 count, the colour records of that
// version. Loading: false without touching List when the file is missing or its
// version or reserved byte is refused; a damaged file raises and List keeps the
// colours it had; on success List holds the file's colours. Saving writes
// version 4 through a temporary file renamed over the target; errors raise.
bool LoadColorLibList(TColorLibList& List, const std::string& FileName);
bool LoadColorLibListFromStream(TColorLibList& List, platform::TStream& Stream);
void SaveColorLibList(const TColorLibList& List, const std::string& FileName);
void SaveColorLibListToStream(const TColorLibList& List, platform::TStream& Stream);

// ---- threads -----------------------------------------------------------------

// Workers of the whole-image conversion; set to the processor count at start-up.
extern int32_t ConversionThreadCount;

// ---- the profile ---------------------------------------------------------------

// A complete conversion table: 2^24 entries of three bytes, in LUTIndex order,
// plus a few bytes of padding so that an entry can be fetched as one 32-bit load.
// The table is either in memory of its own or mapped from the profile file it
// was read from; a mapped table is read-only (Allocate gives writable memory).
class TCMProfileLUT {
public:
    TCMProfileLUT();
    ~TCMProfileLUT();
    TCMProfileLUT(const TCMProfileLUT&) = delete;
    TCMProfileLUT& operator=(const TCMProfileLUT&) = delete;

    bool Empty() const { return data_ == nullptr; }
    // Sizes the table, zero-filled unless Zeroed is false (for a reader that
    // fills every entry at once).
    void Allocate(bool Zeroed = true);
    // The table as the Bytes bytes of the open file Fd from Offset, mapped
    // read-only: pages are read when first looked up. False, and the table
    // empty, when the file cannot be mapped there.
    bool MapFile(int Fd, int64_t Offset);
    bool Mapped() const;
    void Free();
    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    static constexpr int64_t Bytes = CMProfileLUTEntries * 3;

private:
    uint8_t* data_ = nullptr;
    std::unique_ptr<platform::TMappedFileRange> mapping_;
};

class TCMProfile {
public:
    using TLabToRGBRoutine = void (TCMProfile::*)(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t& R,
                                                  uint8_t& G, uint8_t& B) const;
    using TRGBToLabRoutine = void (TCMProfile::*)(uint8_t R, uint8_t G, uint8_t B, uint8_t& L8,
                                                  uint8_t& a8, uint8_t& b8) const;

    // An empty profile: observer 2, illuminant 2, header of the current version
    // dated now, owner "MORVANE", no tables, no grids.
    TCMProfile();
    ~TCMProfile();
    TCMProfile(const TCMProfile&) = delete;
    TCMProfile& operator=(const TCMProfile&) = delete;

    // ---- fields, in the order of the profile -----------------------------------
    int32_t Observer = 2;
    uint8_t Illuminant = 2;
    std::shared_ptr<TColorLib> ColorRef[3]; // owned by the profile
    bool LabToRGBIsTable = false;
    bool RGBToLabIsTable = false;
    std::unique_ptr<TInterpLinearTriplet> RGBToLabInterp;
    std::unique_ptr<TInterpLinearTriplet> LabToRGBInterp;
    TCMProfileLUT RGBToLabLUTData; // entry = (L8, a8, b8)
    TCMProfileLUT LabToRGBLUTData; // entry = (R, G, B)
    TCMProfileHeader Header;
    std::string Name;
    std::vector<std::string> Description1, Description2;
    std::string Owner = "MORVANE";
    int32_t DescriptionNumber = 0;
    bool DescriptionFlag = false;
    uint8_t Generation = 0;
    uint8_t DeviceKind = 0;
    TCMProfileProgressEvent OnProgress;
    std::unique_ptr<TInterpTriplNonLinearCtrlPts> CtrlPts1, CtrlPts2;
    // The profile's colour-difference routine; no conversion uses it.
    float (*ColorDifference)(float L1, float a1, float b1, float L2, float a2, float b2);

    std::string GetName() const { return Name; }
    uint8_t GetDeviceKind() const { return DeviceKind; }

    // Chooses both converters. Device kind 2: Lab->RGB by grid, RGB->Lab by table
    // when that flag is set; kinds 0 and 1: RGB->Lab by grid, Lab->RGB by table
    // when that flag is set. Where the preferred form is absent, the form that is
    // present is used.
    void SelectConverters();
    TLabToRGBRoutine LabToRGBConverter() const { return labToRGB_; }
    TRGBToLabRoutine RGBToLabConverter() const { return rgbToLab_; }
    void SetLabToRGBConverter(TLabToRGBRoutine r) { labToRGB_ = r; }
    void SetRGBToLabConverter(TRGBToLabRoutine r) { rgbToLab_ = r; }

    // ---- single colours -------------------------------------------------------
    void LabBytesToRGB(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t& R, uint8_t& G, uint8_t& B) const
    {
        (this->*labToRGB_)(L8, a8, b8, R, G, B);
    }
    void RGBToLabBytes(uint8_t R, uint8_t G, uint8_t B, uint8_t& L8, uint8_t& a8, uint8_t& b8) const
    {
        (this->*rgbToLab_)(R, G, B, L8, a8, b8);
    }
    // Many colours at once, each as LabBytesToRGB gives it: Lab holds Count
    // triplets (L8, a8, b8), RGB receives Count triplets (R, G, B). Through a
    // full table the entries are fetched ahead, so the lookups overlap.
    void LabBytesToRGBMany(const uint8_t* Lab, uint8_t* RGB, size_t Count) const;
    void LabToRGB(float L, float a, float b, uint8_t& R, uint8_t& G, uint8_t& B) const;
    void RGBToLab(uint8_t R, uint8_t G, uint8_t B, float& L, float& a, float& b) const;
    uint32_t LabPixelToRGBPixel(uint32_t Pixel) const;
    uint32_t RGBPixelToLabPixel(uint32_t Pixel) const;
    void LabPixelToRGBBytes(uint8_t* Record, uint32_t Pixel) const; // writes B, G, R
    void RGBPixelToLabBytes(uint8_t* Record, uint32_t Pixel) const; // writes L8, a8, b8

    // The four converter routines. A grid routine whose grid is absent writes
    // nothing; a table routine whose table is absent writes nothing either.
    void LabToRGBLUT(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t& R, uint8_t& G, uint8_t& B) const;
    void LabToRGBGrid(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t& R, uint8_t& G, uint8_t& B) const;
    void RGBToLabLUT(uint8_t R, uint8_t G, uint8_t B, uint8_t& L8, uint8_t& a8, uint8_t& b8) const;
    void RGBToLabGrid(uint8_t R, uint8_t G, uint8_t B, uint8_t& L8, uint8_t& a8, uint8_t& b8) const;

    // ---- reproduction on the device ----------------------------------------------
    bool IsReproducibleBytes(uint8_t L8, uint8_t a8, uint8_t b8) const;
    bool IsReproducible(float L, float a, float b) const;
    void ReproducedLab(float L, float a, float b, float& L2, float& a2, float& b2) const;
    // CIEDE2000 (kL = kC = kH = 1) and CIE94 between a colour and its reproduction.
    float DeltaE2000ToReproduced(float L, float a, float b) const;
    float DeltaE94ToReproduced(float L, float a, float b) const;

    // ---- colour differences (no profile needed) ----------------------------------
    static float DeltaE2000(double L1, double a1, double b1, double L2, double a2, double b2,
                            double kL, double kC, double kH);
    static float DefaultDeltaE(float L1, float a1, float b1, float L2, float a2, float b2);
    static float DeltaE94(float L1, float a1, float b1, float L2, float a2, float b2);
    static float DeltaE2000Direct(double L1, double a1, double b1, double L2, double a2, double b2,
                                  double kL, double kC, double kH);

    // ---- nearest colours ---------------------------------------------------------------
    // The colours of Colors nearest to (L, a, b) by CIEDE2000, nearest first
    // (colours at the same difference in no defined order). On entry Count is the
    // most results wanted; on return it is the number found and Indices holds that
    // many positions in Colors. With UseThreshold only colours below Threshold
    // count, and with ReproducibleOnly as well only colours this profile
    // reproduces; without UseThreshold the first Count colours are taken.
    void FindNearestColors(const TColorLibList& Colors, bool UseThreshold, float L, float a, float b,
                           float Threshold, int32_t& Count, TTabInteger& Indices, bool ReproducibleOnly) const;

    // ---- corrections (no profile needed) ----------------------------------------
    static void ComputeLabCorrection(TLabCorrection& Correction, float LOrigin, float AOrigin,
                                     float BOrigin, float LFound, float AFound, float BFound,
                                     float CoeffL, float Coeffa, float Coeffb);
    static uint32_t CorrectLabPixel(uint32_t Pixel, const TLabCorrection& Correction);
    // The same correction with each byte held within 0..255 instead of
    // wrapping (a near-black lowered further stays black). Alpha is kept.
    static uint32_t CorrectLabPixelClamped(uint32_t Pixel, const TLabCorrection& Correction);
    static void CorrectLabPixelsClamped(uint32_t* Pixels, int64_t Count, const TLabCorrection& Correction);
    static uint32_t ShiftLabPixel(uint32_t Pixel, uint8_t dL8, uint8_t da8, uint8_t db8);
    static void ShiftLabBytes(uint8_t dL8, uint8_t da8, uint32_t Pixel, uint8_t db8, uint8_t* Record);

    // ---- arrays and whole images ----------------------------------------------------
    // Each converts Count pixels in place; false (nothing changed) when the
    // profile is absent or the pixel type is neither 3 nor 4.
    static bool LabPixelsToRGB(void* Pixels, int64_t Count, int32_t PixelType, const TCMProfile* Profile);
    static bool RGBPixelsToLab(void* Pixels, int64_t Count, int32_t PixelType, const TCMProfile* Profile);
    static bool CorrectLabPixels(void* Pixels, int64_t Count, int32_t PixelType,
                                 const TLabCorrection& Correction);
    // The same in the callers' argument order; these raise EConversionError
    // where the forms above return false.
    static void LabPixelsToRGB(void* Pixels, int64_t Count, const TCMProfile* Profile, int32_t PixelType);
    static void RGBPixelsToLab(void* Pixels, int64_t Count, const TCMProfile* Profile, int32_t PixelType);
    static void CorrectLabPixels(void* Pixels, int64_t Count, const TLabCorrection& Correction,
                                 int32_t PixelType);

    // A 32-bit image of Width x Height packed pixels, rows without gaps: every
    // pixel from Lab to RGB in place. With ConversionThreadCount 1 in the calling
    // thread, otherwise on up to that many workers, each given at least MinShare
    // pixels (a small picture is done in the calling thread: starting workers
    // costs more than they save); the result is the same either way.
    // False with no profile. An exception inside a worker reaches the caller
    // after every worker has finished.
    static bool ConvertImageLab2RGB(uint32_t* Pixels, int64_t Width, int64_t Height, const TCMProfile* Profile);
    static bool ConvertImageLab2RGBOneThread(uint32_t* Pixels, int64_t Width, int64_t Height,
                                             const TCMProfile* Profile);
    static constexpr int64_t ConversionMinShare = 256 * 1024;
    static bool ConvertImageLab2RGBThreads(uint32_t* Pixels, int64_t Width, int64_t Height,
                                           const TCMProfile* Profile, int32_t ThreadCount,
                                           int64_t MinShare = ConversionMinShare);
    // The callers' form: raises EConversionError where the form above returns false.
    static void ConvertImageLab2RGB(const TCMProfile* Profile, uint32_t* Pixels, int64_t Width, int64_t Height);
    // The same for a 32-bit bitmap (every stored pixel; its rows have no gaps).
    // False, nothing changed, for a bitmap of another depth or with no profile.
    static bool ConvertImageLab2RGB(imaging::TDibImage& Image, const TCMProfile* Profile);
    static void ConvertImageLab2RGB(const TCMProfile* Profile, imaging::TDibImage& Image);
    // Pixels First..Last (inclusive) of an image, Lab to RGB in place: the work
    // of one worker. Nothing happens without a profile or when First > Last.
    static void ConvertLab2RGBRange(uint32_t* Pixels, int64_t First, int64_t Last, const TCMProfile* Profile);

    // ---- files -----------------------------------------------------------------------
    // A new profile read from FileName; none when no such file exists. Reading
    // errors raise (EProfileError, or the stream's errors) and return no profile.
    static std::unique_ptr<TCMProfile> OpenProfile(const std::string& FileName, bool TablesOnly,
                                                   TCMProfileProgressEvent OnProgress);
    static std::unique_ptr<TCMProfile> OpenProfileFile(const std::string& FileName);
    // Reads a file of the main kind and sets both converters.
    void LoadProfile(const std::string& FileName);
    // Reads a file of the table-only kind; sets no converter (see SelectConverters).
    void LoadProfileTables(const std::string& FileName);
    // The same from a stream: FileName gives the name of old versions and
    // FileDate (days since 1899-12-30) the date of files without a header.
    void LoadProfileFromStream(platform::TStream& Stream, const std::string& FileName, double FileDate);
    void LoadProfileTablesFromStream(platform::TStream& Stream, const std::string& FileName, double FileDate);

private:
    void ReadHeader(platform::TStream& Stream, double FileDate);
    void ReadTable(platform::TStream& Stream, TCMProfileLUT& Table, int64_t ProgressEvery);
    void Progress(int32_t Percent);

    TLabToRGBRoutine labToRGB_;
    TRGBToLabRoutine rgbToLab_;
};

} // namespace colour
