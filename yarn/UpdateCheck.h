#pragma once
// The update check: a small INI answer is read from the address configured
// in "Vexo.ini" (section "Internet", key "Update URL"):
//
//     [Update]
//     Version=2.1.0.0
//     Date=2026-12-01
//
// When it names a newer version than the program's, the user is asked whether
// to open the download page configured under "Internet"/"Download Page" in
// the browser. Nothing is downloaded or run, and no address taken from the
// answer is ever opened.
#include "yarn/aboutf.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <string>

namespace yarn {

// Largest answer read; a longer one is refused.
constexpr qint64 MaxUpdateAnswerBytes = 16 * 1024;
// Time the whole request may take.
constexpr int UpdateCheckTimeoutMs = 15000;

struct TUpdateAnswer {
    std::string Version; // digits and dots, up to four parts
    std::string Date;    // as the server gives it, blanks trimmed
};
// False for an answer that is no INI text with a version of up to four
// numbers of at most five digits each.
bool ParseUpdateAnswer(const QByteArray& Bytes, TUpdateAnswer& Answer);
// Version against Current, part by part (missing parts are 0): below 0 when
// older, 0 when equal, above 0 when newer. Version must have parsed.
int CompareVersion(const std::string& Version, const TFileVersion& Current);

enum class TUpdateFetch { Ok, Offline, Failed };
// Reads the answer at Url (http or https only) within the size cap and the
// time-out, running the event loop meanwhile. Offline: no connection to the
// server could be made; Failed: with Reason.
TUpdateFetch FetchUpdateAnswer(const QUrl& Url, QByteArray& Answer, std::string& Reason,
                               int TimeoutMs = UpdateCheckTimeoutMs);

// Opens a page in the browser; tests replace it.
extern std::function<bool(const QUrl& Page)> OpenDownloadPage;

// The whole command with the addresses of the settings; every outcome is
// shown through the dialogs. Returns what it showed last (for tests):
enum class TUpdateOutcome { NoAddress, Offline, Error, NoUpdate, Declined, PageOpened, NoPage };
TUpdateOutcome CheckForUpdates(const std::string& UpdateUrl, const std::string& DownloadPage,
                               const TFileVersion& Current);

} // namespace yarn
