#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#if __has_include(<qt6keychain/keychain.h>)
#include <qt6keychain/keychain.h>
#define HOOF_HAVE_KEYCHAIN 1
#endif

const char* const RunOnlySecretNotice =
    "キーリングを利用できないため、暗証番号・P-ARS番号・パスワードはこの実行中だけ保持され、"
    "終了すると破棄されます。";

bool TMemorySecretStore::ReadSecret(const std::string& name, std::string& value)
{
    auto it = FSecrets.find(name);
    if (it == FSecrets.end()) {
        value.clear();
        return false;
    }
    value = it->second;
    return true;
}

bool TMemorySecretStore::WriteSecret(const std::string& name, const std::string& value)
{
    FSecrets[name] = value;
    return true;
}

bool TMemorySecretStore::DeleteSecret(const std::string& name)
{
    FSecrets.erase(name);
    return true;
}

TKeyringSecretStore::TKeyringSecretStore(std::string service) : FService(std::move(service)) {}

#ifdef HOOF_HAVE_KEYCHAIN

namespace {

// Runs a job to its end and gives its error code.
QKeychain::Error RunJob(QKeychain::Job& job)
{
    if (!QCoreApplication::instance()) return QKeychain::OtherError;
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error();
}

} // namespace

bool TKeyringSecretStore::ReadSecret(const std::string& name, std::string& value)
{
    value.clear();
    QKeychain::ReadPasswordJob job(QString::fromStdString(FService));
    job.setKey(QString::fromStdString(name));
    if (RunJob(job) != QKeychain::NoError) return false;
    value = job.textData().toStdString();
    return true;
}

bool TKeyringSecretStore::WriteSecret(const std::string& name, const std::string& value)
{
    QKeychain::WritePasswordJob job(QString::fromStdString(FService));
    job.setKey(QString::fromStdString(name));
    job.setTextData(QString::fromStdString(value));
    return RunJob(job) == QKeychain::NoError;
}

bool TKeyringSecretStore::DeleteSecret(const std::string& name)
{
    QKeychain::DeletePasswordJob job(QString::fromStdString(FService));
    job.setKey(QString::fromStdString(name));
    QKeychain::Error e = RunJob(job);
    return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
}

bool TKeyringSecretStore::Probe()
{
    QKeychain::ReadPasswordJob job(QString::fromStdString(FService));
    job.setKey(QStringLiteral("probe"));
    QKeychain::Error e = RunJob(job);
    return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
}

#else

bool TKeyringSecretStore::ReadSecret(const std::string&, std::string& value)
{
    value.clear();
    return false;
}
bool TKeyringSecretStore::WriteSecret(const std::string&, const std::string&)
{
    return false;
}
bool TKeyringSecretStore::DeleteSecret(const std::string&)
{
    return false;
}
bool TKeyringSecretStore::Probe()
{
    return false;
}

#endif

std::unique_ptr<TSecretStore> CreateSecretStore()
{
    auto keyring = std::make_unique<TKeyringSecretStore>();
    if (keyring->Probe()) return keyring;
    return std::make_unique<TMemorySecretStore>(RunOnlySecretNotice);
}
