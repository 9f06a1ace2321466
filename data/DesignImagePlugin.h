#pragma once
// The program's own image-format plug-in: every format of the design-format
// registry (DesignFormats.h) through Qt's image readers and writers, so that
// QImageReader, QImageWriter, the file dialogs' filters and thumbnails know
// them. The plug-in is compiled into the program (no loadable module).
//
// A reader finds its format by the file's suffix, else by the formats' try
// routines. The picture's texts: "Note" (the note) and "Export" (the second
// text); the resolution becomes dots per metre; QImageReader::size() gives
// the design's full size, which may be larger than the picture read (a
// ".dff" file gives its 123-pixel preview). Asking for a scaled size reads
// the format's preview.

namespace data {

// Registers every format (RegisterDffFormats, RegisterPaintFormats,
// RegisterYarnPreviewFormat, RegisterFabricPreviewFormats, in that order)
// and installs the plug-in; later calls do nothing.
void RegisterDesignFormats();

} // namespace data
