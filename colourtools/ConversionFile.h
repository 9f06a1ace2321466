#pragma once
// The DataColor conversion file "SF600.cmi" of the system folder: control
// points that map the L*a*b* a DataColor SF600 displays onto the Eye-One's
// scale.
//
// Layout: a short string "CMIFILEFORMAT" (length byte 13, 14 bytes), 4 bytes
// not read, Int32 N, then N bytes of enciphered block (8-byte salt, N - 8
// bytes of RC4 cipher text keyed with the SHA-512 of the salt followed by the
// pass phrase, colour::ConversionFilePassPhrase()); the rest is ignored. The
// plain text is either the short string "COMPRESSED" (11 bytes) and a zlib
// stream, or the payload itself; the payload is a control-point set as
// colour::TInterpTriplNonLinearCtrlPts::LoadFromStream reads it.
//
// The file is outside input: every size is checked against what remains, the
// inflated payload is limited to what its own count describes, and a refused
// file leaves no mapping behind.

#include <cstdint>
#include <string>
#include <vector>

namespace colour {
class TInterpTriplNonLinearCtrlPts;
}

namespace colourtools {

inline constexpr const char* ConversionFileName = "SF600.cmi";

// The file's messages (shown as they stand, in every language).
inline constexpr const char* MsgConversionWrongFormat = "Wrong file format";
inline constexpr const char* MsgConversionProcessing = "An error occurred while processing the Update file";
inline constexpr const char* MsgNoConversionFile = "Fichier de conversion DataColor <-> EyeOne non trouvé !";

// Most control points a conversion file may hold.
inline constexpr int32_t MaxConversionPoints = 1 << 20;
// Largest enciphered block read.
inline constexpr int64_t MaxConversionBlock = 64ll << 20;

// Deciphers an enciphered block (salt, cipher text) into Plain; false when
// the block is shorter than its salt. The key and the cipher state are wiped.
bool DecryptConversionData(const std::vector<uint8_t>& Enciphered, std::vector<uint8_t>& Plain);
// The payload of a plain block: inflated after a "COMPRESSED" marker, the
// block itself without one. False on a broken zlib stream, or a payload whose
// header is short or counts fewer than 8 or more than MaxConversionPoints.
bool UnpackConversionData(const std::vector<uint8_t>& Plain, std::vector<uint8_t>& Payload);

// Reads a conversion file into Mapping. "" on success; otherwise the message
// to show (MsgConversionWrongFormat for a file that is not one,
// MsgConversionProcessing for a damaged one), and Mapping is left as it was.
std::string LoadConversionFile(const std::string& FileName, colour::TInterpTriplNonLinearCtrlPts& Mapping);
// The same from the file's bytes.
std::string LoadConversionData(const uint8_t* Data, size_t Size, colour::TInterpTriplNonLinearCtrlPts& Mapping);

} // namespace colourtools
