/*
 * Keeps one process-wide ISecretStore and implements two kinds of it. The desktop store wraps each
 * read, write and delete in a QtKeychain job under a fixed service name, and runs that job
 * synchronously through RunJob, which maps the job's outcome to a TResult. The in-memory store
 * answers from a map and can be switched off as a whole through Available.
 */
#include "data/SecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace data {

ISecretStore::~ISecretStore() = default;

namespace {

std::unique_ptr<ISecretStore>& Installed()
{
    // A function-local static holds the installed store; an empty pointer means none is installed
    // yet.
    static std::unique_ptr<ISecretStore> s;
    return s;
}

const QString Service = QStringLiteral("Vexo-Yarn");

// Runs a keychain job to its end (at most 20 seconds: a store that does not
// answer counts as unavailable).
ISecretStore::TResult RunJob(QKeychain::Job& Job)
{
    // The job lives on the caller's stack, so it must not delete itself once finished. With no
    // insecure fallback, a missing backend ends as an error instead of plain-text storage.
    Job.setAutoDelete(false);
    Job.setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&Job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    Job.start();
    // A job that finished inside start() has already set done; entering the loop then would wait
    // the full 20 seconds for the timer.
    if (!done)
        loop.exec();
    // Still not done here means the timer, not the job, ended the loop.
    if (!done)
        return ISecretStore::TResult::Unavailable;
    switch (Job.error()) {
    case QKeychain::NoError:
        return ISecretStore::TResult::Ok;
    case QKeychain::EntryNotFound:
        return ISecretStore::TResult::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return ISecretStore::TResult::Unavailable;
    default:
        return ISecretStore::TResult::Failed;
    }
}

class TDesktopSecretStore : public ISecretStore {
public:
    TResult Read(const std::string& Key, std::string& Secret) override
    {
        // Keychain jobs rely on a Qt application and its event loop; without one no job is
        // started.
        if (!QCoreApplication::instance())
            return TResult::Unavailable;
        QKeychain::ReadPasswordJob job(Service);
        job.setKey(QString::fromStdString(Key));
        const TResult r = RunJob(job);
        // Secret is changed only on Ok; on any other result it keeps its prior value.
        if (r == TResult::Ok)
            Secret = job.textData().toStdString();
        return r;
    }
    TResult Write(const std::string& Key, const std::string& Secret) override
    {
        if (!QCoreApplication::instance())
            return TResult::Unavailable;
        QKeychain::WritePasswordJob job(Service);
        job.setKey(QString::fromStdString(Key));
        job.setTextData(QString::fromStdString(Secret));
        return RunJob(job);
    }
    TResult Remove(const std::string& Key) override
    {
        if (!QCoreApplication::instance())
            return TResult::Unavailable;
        QKeychain::DeletePasswordJob job(Service);
        job.setKey(QString::fromStdString(Key));
        return RunJob(job);
    }
};

} // namespace

ISecretStore& SecretStore()
{
    // This also re-creates the desktop store after SetSecretStore(nullptr).
    if (!Installed())
        Installed() = MakeDesktopSecretStore();
    return *Installed();
}

void SetSecretStore(std::unique_ptr<ISecretStore> Store) { Installed() = std::move(Store); }

std::unique_ptr<ISecretStore> MakeDesktopSecretStore() { return std::make_unique<TDesktopSecretStore>(); }

ISecretStore::TResult TMemorySecretStore::Read(const std::string& Key, std::string& Secret)
{
    if (!Available)
        return TResult::Unavailable;
    auto it = Secrets.find(Key);
    if (it == Secrets.end())
        return TResult::NotFound;
    Secret = it->second;
    return TResult::Ok;
}

ISecretStore::TResult TMemorySecretStore::Write(const std::string& Key, const std::string& Secret)
{
    if (!Available)
        return TResult::Unavailable;
    // Writing a key that is already present overwrites its secret.
    Secrets[Key] = Secret;
    return TResult::Ok;
}

ISecretStore::TResult TMemorySecretStore::Remove(const std::string& Key)
{
    if (!Available)
        return TResult::Unavailable;
    return Secrets.erase(Key) ? TResult::Ok : TResult::NotFound;
}

std::string MailPasswordKey(const std::string& Server, const std::string& Ident)
{
    // Ident u and Server s give the key smtp:u@s.
    return "smtp:" + Ident + "@" + Server;
}

} // namespace data
