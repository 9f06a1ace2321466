#pragma once
// The care-symbol pictures of the care-label report object: five named
// collections of our own pictogram drawings (washing, bleaching, ironing,
// professional care, tumble drying), the image lists made from them at
// start-up (each picture centred in a white 30 x 25 cell), and the
// performance-code pictures in performance-code order. The drawings are
// generic pictograms of ours.

#include <QImage>

#include <string>
#include <vector>

namespace data {

inline constexpr int CareCellWidth = 30;
inline constexpr int CareCellHeight = 25;

struct TNamedPicture {
    std::string Name;
    QImage Picture;
};

// The collections, drawn on first use.
const std::vector<TNamedPicture>& WashingCollection();
const std::vector<TNamedPicture>& BleachingCollection();
const std::vector<TNamedPicture>& IroningCollection();
const std::vector<TNamedPicture>& ProfCareCollection();
const std::vector<TNamedPicture>& TumblerCollection();
// The performance-code pictures, 20 in performance-code order.
const std::vector<TNamedPicture>& PVCollection();

// The image lists (filled by TDM::BuildCareSymbolLists).
extern std::vector<QImage> ImageWashing, ImageBleaching, ImageIroning, ImageProfCare, ImageTumbler;

// Picture drawn at its own size into a white 30 x 25 cell, its top-left
// corner at ((30 - width) div 2, (25 - height) div 2), truncated toward zero.
QImage CareCell(const QImage& Picture);

} // namespace data
