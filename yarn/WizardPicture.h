#pragma once
// Picture files of the wizards' open commands: the filter of every kind the
// program can read, and a reader held to the picture budget of Qt's readers.
#include "platform/Dialogs.h"

#include <QImage>

#include <string>
#include <vector>

namespace yarn {

// "All graphics" with every readable extension first, then one line per kind
// (BMP/DIB, PNG, JPEG, TIFF, GIF, PBM/PGM/PPM, ICO/CUR, TGA where Qt's plug-in
// is installed, and the design files).
std::vector<platform::TFileFilter> PictureFileFilters();
// Reads FileName (design files through their own readers, everything else
// through Qt's). False with Error (active language) for a file that cannot be
// read or whose picture exceeds the budget; Out is then left alone.
bool ReadPictureFile(const std::string& FileName, QImage& Out, std::string& Error);
// Pixels a picture may hold: Qt's reader budget (four bytes a pixel).
int64_t PictureFileBudget();

} // namespace yarn
