#pragma once
// Reading a fabric file (".kvf", written by the weave product) into the fabric
// model, the yarn tables, the technical values below and the effect settings.
//
// The file is read whole and parsed into a staging copy first, with every
// count, length and value checked against the bytes that remain and the table
// it fills; only a file that parses completely replaces what is loaded. A
// refused file leaves everything as it was. TDM::LoadFabricFile (data/DM.h) is
// the entry; LoadFabricBytes reads bytes already in memory.

#include "imaging/Dib.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace data {

constexpr const char* FabricFileFormatWord = "KVFFILEFORMAT";
// Newest version of the layout this reader takes.
constexpr int FabricFileVersion = 32;
constexpr int FabricColourways = 100;
constexpr int FabricArticleTextCount = 18; // 5, 10 (v3), 2 (v12), 1 (v19)

// ---- technical values of the loaded fabric ------------------------------------------
extern std::string FabricDataFolder;   // folder of the fabric's yarn files
extern std::string FabricYarnFolder;   // its yarn sub-folder
extern std::string FabricFileName;     // name only
extern std::string FabricFilePath;     // full path
extern std::unique_ptr<imaging::TDibImage> FabricThumbnailSmall;
extern std::unique_ptr<imaging::TDibImage> FabricThumbnailLarge;
extern std::unique_ptr<imaging::TDibImage> FabricDesignOverview;

extern std::array<long double, 16> BeamLoss;       // metres, per warp beam
extern std::array<long double, 16> BeamWeavingIn;  // percent
extern std::array<long double, 16> BeamWaste;      // percent
extern std::array<long double, 2> BeamLengths;
extern long double BeamLengthExtra;                // the third value stored with them
extern std::array<uint8_t, 32> WarpYarnBeams;      // beam of each warp yarn
extern long double Reserved5;

// Article texts in file order, the dates and amounts (8-byte values, the first
// the article date; the 32-bit single after each of the first six) and the
// four text lists.
extern std::array<std::string, FabricArticleTextCount> ArticleTexts;
extern std::array<double, 7> ArticleDates;
extern std::array<float, 6> ArticleFactors;
extern std::array<std::vector<std::string>, 4> ArticleLists;

// Colourways.
extern std::array<std::string, FabricColourways> ColourwayNames;
extern std::array<std::string, FabricColourways> ColourwayCodes;
extern std::array<std::array<std::string, FabricColourways>, FabricColourways> ColourwayCrossNames;
extern std::array<std::array<uint8_t, 5>, FabricColourways> ColourwayFlags;
extern std::array<std::string, FabricColourways> ColourwayQuantities;

// A table the file carries from version 30 that nothing here uses.
extern std::vector<uint8_t> FabricExtraTable;

// Reads Bytes as the fabric file FileName (a full path; it names the fabric and
// serves in messages). True when the file was read and every yarn it names was
// found; a refused file shows its message and changes nothing.
bool LoadFabricBytes(const std::string& FileName, const std::vector<uint8_t>& Bytes);

// Hook for the busy cursor shown while a fabric file is read (tests leave it
// empty): called with true once the file proves to be a fabric file, with false
// at the end.
extern void (*FabricBusyCursor)(bool On);

} // namespace data
