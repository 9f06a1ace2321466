#pragma once
// A reader of the RTF that the rich-text objects print: text, paragraphs and
// their alignment, tabs, line breaks, bold, italic, underline, font size, the
// font and colour tables, \'hh bytes in the font's code page and \u characters.
// Other groups are skipped. Any bytes are safe: the reader never reads past
// its input and ends in time linear in it.

#include <QByteArray>

class QTextDocument;

namespace frx {

// Replaces the document's content; false (document empty) when the bytes are
// not RTF or are over the size cap.
bool ReadRtf(const QByteArray& Rtf, QTextDocument& Document);

} // namespace frx
