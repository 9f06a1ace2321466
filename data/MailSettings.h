#pragma once
// The mail account of section "Internet" of "Vexo.ini" with its password in
// the desktop's secret store (data/SecretStore.h), keyed by server and login.
// Keys: "Server", "Port", "Security" ("starttls", "tls" or "none"),
// "Ident" (the login), "E-Mail" (the sender), and "Plain Server", the server
// the user allowed a plain connection for after the warning. The password is
// never written to the file, logged or shown.

#include "data/Settings.h"

#include <string>

namespace platform {
class TIniFile;
}

namespace data {

struct TMailAccountSettings : TMailSettings {
    int Port = 25;
    std::string Security = "starttls";
    // The user chose a plain connection for this server after the warning.
    bool PlainAllowed = false;
};

// The keys as the file holds them (an old "Password" key too).
TMailAccountSettings ReadMailAccount(const platform::TIniFile& Ini, const TMailSettings& Defaults);

// Where LoadMailSettings found the password.
enum class TPasswordSource {
    None,      // nowhere: the dialog asks
    Store,     // the secret store
    ClearText, // an old "Password" key that stays (no secret store)
};
// The account with its password from the secret store. An old "Password"
// key of the file is moved into the store and removed from the file (which
// is rewritten whole, through a temporary file); without a store it is only
// read (Source ClearText).
TMailAccountSettings LoadMailSettings(platform::TIniFile& Ini, const TMailSettings& Defaults, TPasswordSource& Source);
// Writes the account's keys, never the password. With RememberPassword the
// password goes to the secret store (false when there is none), otherwise a
// stored one is removed.
bool SaveMailSettings(platform::TIniFile& Ini, const TMailAccountSettings& Settings, bool RememberPassword);

} // namespace data
