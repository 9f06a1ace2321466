#pragma once
// Secrets (the mail password) live in the desktop's secret store, never in a
// settings file. The program reaches the store through this interface; the
// installed one is the desktop's (Secret Service or KWallet through
// QtKeychain), tests install the in-memory one.

#include <map>
#include <memory>
#include <string>

namespace data {

class ISecretStore {
public:
    enum class TResult { Ok, NotFound, Unavailable, Failed };
    virtual ~ISecretStore();
    virtual TResult Read(const std::string& Key, std::string& Secret) = 0;
    virtual TResult Write(const std::string& Key, const std::string& Secret) = 0;
    virtual TResult Remove(const std::string& Key) = 0;
};

// The store in force: the desktop's unless another was installed.
ISecretStore& SecretStore();
// Installs Store (nullptr: back to the desktop's).
void SetSecretStore(std::unique_ptr<ISecretStore> Store);

// A store in memory; Available false answers Unavailable to everything.
class TMemorySecretStore : public ISecretStore {
public:
    bool Available = true;
    std::map<std::string, std::string> Secrets;
    TResult Read(const std::string& Key, std::string& Secret) override;
    TResult Write(const std::string& Key, const std::string& Secret) override;
    TResult Remove(const std::string& Key) override;
};

// The desktop's secret store (service "Vexo-Yarn"); never falls back to a
// clear-text file.
std::unique_ptr<ISecretStore> MakeDesktopSecretStore();

// The key of a mail account's password: server and login.
std::string MailPasswordKey(const std::string& Server, const std::string& Ident);

} // namespace data
