/*
 * Reads and writes the mail account of the ini file's "Internet" section, keeping the password in
 * the secret store under a key made from server and login. ReadMailAccount parses the keys and
 * falls back to defaults for bad values. LoadMailSettings builds on it and moves any clear-text
 * password into the store. SaveMailSettings writes the keys back in one update, then stores or
 * removes the password.
 */
#include "data/MailSettings.h"

#include "data/SecretStore.h"
#include "platform/IniFile.h"

namespace data {

TMailAccountSettings ReadMailAccount(const platform::TIniFile& Ini, const TMailSettings& Defaults)
{
    TMailAccountSettings m;
    static_cast<TMailSettings&>(m) = ReadMailSettings(Ini, Defaults);
    m.Port = Ini.ReadInteger("Internet", "Port", 25);
    // Out-of-range ports fall back to 25: both 0 and 70000 give 25.
    if (m.Port <= 0 || m.Port > 65535)
        m.Port = 25;
    m.Security = Ini.ReadString("Internet", "Security", "starttls");
    if (m.Security != "starttls" && m.Security != "tls" && m.Security != "none")
        m.Security = "starttls";
    // A plain connection only for the server the user allowed it for.
    m.PlainAllowed = m.Security == "none" && Ini.ReadString("Internet", "Plain Server", "") == m.Server;
    // Example: Security "none" with "Plain Server" naming another server gives PlainAllowed false,
    // so the account falls back to starttls.
    if (m.Security == "none" && !m.PlainAllowed)
        m.Security = "starttls";
    return m;
}

TMailAccountSettings LoadMailSettings(platform::TIniFile& Ini, const TMailSettings& Defaults, TPasswordSource& Source)
{
    TMailAccountSettings m = ReadMailAccount(Ini, Defaults);
    const std::string key = MailPasswordKey(m.Server, m.Ident);
    ISecretStore& store = SecretStore();
    Source = TPasswordSource::None;
    if (Ini.ValueExists("Internet", "Password")) {
        if (store.Write(key, m.Password) == ISecretStore::TResult::Ok) {
            Ini.DeleteKey("Internet", "Password");
            Source = TPasswordSource::Store;
            return m;
        }
        // No store: the key is read and left where it is.
        Source = m.Password.empty() ? TPasswordSource::None : TPasswordSource::ClearText;
        return m;
    }
    // Password starts empty and is cleared again unless Read returns Ok, so a failed read yields
    // an empty password with Source None.
    m.Password.clear();
    if (store.Read(key, m.Password) == ISecretStore::TResult::Ok)
        Source = TPasswordSource::Store;
    else
        m.Password.clear();
    return m;
}

bool SaveMailSettings(platform::TIniFile& Ini, const TMailAccountSettings& Settings, bool RememberPassword)
{
    Ini.BeginUpdate();
    Ini.WriteString("Internet", "Server", Settings.Server);
    Ini.WriteInteger("Internet", "Port", Settings.Port);
    Ini.WriteString("Internet", "Security", Settings.Security);
    Ini.WriteString("Internet", "Ident", Settings.Ident);
    Ini.WriteString("Internet", "E-Mail", Settings.EMail);
    if (Settings.Security == "none")
        Ini.WriteString("Internet", "Plain Server", Settings.Server);
    else
        Ini.DeleteKey("Internet", "Plain Server");
    bool ok = Ini.EndUpdate();
    // The key depends on server and login, so saving under a new server stores the secret under a
    // new key.
    const std::string key = MailPasswordKey(Settings.Server, Settings.Ident);
    if (RememberPassword) {
        if (SecretStore().Write(key, Settings.Password) != ISecretStore::TResult::Ok)
            ok = false;
        else if (Ini.ValueExists("Internet", "Password"))
            // The secret is in the store now: the old clear-text copy goes.
            ok = Ini.DeleteKey("Internet", "Password") && ok;
    } else
        SecretStore().Remove(key);
    return ok;
}

} // namespace data
