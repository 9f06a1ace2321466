#pragma once
// Small shared routines of the data side: temporary file names, deletion by
// mask, folder look-ups, a memory probe, Lab byte rounding, repeat counting,
// resource loaders and a few drawing helpers.

#include <cstdint>
#include <string>
#include <vector>

class QImage;
class QPainter;
class QPixmap;
class QRect;

#include <QSqlField>

#include <typeinfo>

#include "platform/Stream.h"

namespace imaging {
class TBitmap32;
class TDibImage;
} // namespace imaging

namespace data {

// "<folder>/KVF-<GUID>.tmp" in the folder of temporary pictures (the system
// temporary folder when that is empty). The file is created empty and
// exclusively, so the name is the caller's alone; "" when no file can be made.
void MakeTempFabricName(std::string& Name);
// "<system temporary folder>/KVF<GUID><0..9999>.fmp", created exclusively
// (empty) the same way; "" when no file can be made.
void MakeTempYarnName(std::string& Name);

// Deletes the files of Folder whose names match Mask ("*" and "?" wildcards,
// case-sensitive as the file system). Folder and Mask are joined directly, so
// Folder must end with "/" (a folder given without it matches nothing). A
// read-only file is deleted only when its name begins with "JQW" (the
// simulation's temporary pictures). With Recurse the sub-folders are emptied
// the same way and removed when empty; symbolic links are never followed.
// Failures are ignored.
void DeleteFilesByMask(const std::string& Folder, const std::string& Mask, bool Recurse);

// The program's "system" folder (see platform/Folders.h), no trailing "/".
void GetSystemFolder(std::string& Folder);
std::string GetSystemFolder();
// The system temporary folder with one trailing "/".
void SystemTempFolder(std::string& Folder);

// Megabytes (decimal) of memory that could be had now: MemAvailable of
// /proc/meminfo, or MemFree when the kernel does not report it; 0 when unknown.
int64_t LargestFreeBlockMB();
// Logical processors available to the program (at least 1).
int DetectProcessorCount();

// L* 0..100 to a byte: round(X × 2.55) in extended precision, ties to even.
int64_t PercentToByte(long double X);
// a*, b* to a byte: round(X + 128), ties to even.
int64_t ABToByte(long double X);

// Number of back-to-back copies of Group[0..Len-1] at the start of Values
// within its first Limit entries (the first copy counted without comparison).
// Len below 1 gives 1; Limit is bounded by the size of Values, Len by the size
// of Group.
int CountRepeats(const std::vector<std::string>& Values, const std::vector<std::string>& Group, int Limit, int Len);

// Source is turned upside down in place (and stays so); Target becomes a 32-bit
// bottom-up picture of Source's size holding its pixels, so that it shows the
// same picture. False when Target cannot be made.
bool Bitmap32ToDib(imaging::TBitmap32& Source, imaging::TDibImage& Target);
// Target takes Source's size and pixels, top row first. Source must be a
// 32-bit picture; false (Target untouched) otherwise.
bool DibToBitmap32(const imaging::TDibImage& Source, imaging::TBitmap32& Target);

// Every pixel of a 32-bit picture whose alpha byte is 200 gets alpha 0, every
// other pixel alpha 255; colour bytes are unchanged.
void FixAlpha200(QImage& Bitmap);
void FixAlpha200(uint32_t* pixels, size_t count);
void FixAlpha200(imaging::TBitmap32& Bitmap);

// The picture resource Name of type "Image" (any format Qt reads) into Target;
// raises std::runtime_error when there is no such resource or it cannot be read.
void LoadImageResource(const std::string& Name, QImage& Target);

// The BMP held in the resource Name of type "RCDATA" into Target; raises
// std::runtime_error when there is no such resource or it is no BMP.
void LoadDibResource(const std::string& Name, imaging::TDibImage& Target);

// Obj loads itself (Obj.LoadFromStream(TStream&)) from the bytes of a blob
// field; a field that is not a blob raises std::bad_cast.
template <class T>
void LoadFromBlobField(T& Obj, const QSqlField& Field)
{
    if (Field.metaType().id() != QMetaType::QByteArray)
        throw std::bad_cast();
    const QByteArray bytes = Field.value().toByteArray();
    platform::TReadOnlyMemoryStream stream(bytes.constData(), bytes.size());
    Obj.LoadFromStream(stream);
}

// Draws picture Index of List (30 × 25 pixels each) centred in Rect.
void DrawImageListCentered(QPainter& Canvas, const QRect& Rect, const std::vector<QPixmap>& List, int Index);

// Builds the colour drag cursor from the bitmaps "DRAG1MASK" and "DRAG1": pure
// green becomes white, pure blue becomes Color ($00BBGGRR), white becomes
// black; hot spot (18, 18); installed as screen cursor 999.
void MakeColorDragCursor(uint32_t Color);

} // namespace data
