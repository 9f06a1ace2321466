#pragma once
// The engine's own texts (captions of the preview and the designer, messages,
// class descriptions) in the active language. They come from
// "<Language>.xml" of the system folder; a text missing there keeps the
// built-in English one.

#include <QString>

namespace frx {

class frxResources {
public:
    // The text of Id, or Fallback when none is loaded.
    static QString Get(const QString& Id, const QString& Fallback);
    // Replaces the loaded texts by those of the file. False (texts unchanged)
    // with Error naming the file and line when it cannot be read.
    static bool LoadFromFile(const QString& FileName, QString* Error = nullptr);
    static bool LoadFromData(const QByteArray& Data, const QString& FileName, QString* Error = nullptr);
    // Back to the built-in texts.
    static void Reset();
    static int Count();
};

} // namespace frx
