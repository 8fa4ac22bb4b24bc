/*
 * Stores secrets by name, either in a map that ends with the run or in the desktop keyring. Each
 * keyring call builds a QtKeychain job, waits for it in RunJob and turns its error code into the
 * text LastError gives. CreateSecretStore probes the keyring once and falls back to the map, with
 * a notice for the user. Built without QtKeychain, the keyring class refuses every call, so the
 * map is chosen.
 */
#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#if __has_include(<qt6keychain/keychain.h>)
#include <qt6keychain/keychain.h>
// Selects one of two sets of definitions below; both define the same members, so the header needs
// no condition.
#define HOOF_HAVE_KEYCHAIN 1
#endif

const char* const RunOnlySecretNotice =
    "キーリングを利用できないため、暗証番号・P-ARS番号・パスワードはこの実行中だけ保持され、"
    "終了すると破棄されます。";

namespace {
const char* const StoreRefusedText = "キーリングに保存できませんでした";
const char* const NoKeyringText = "キーリングを利用できません";
} // namespace

std::string SecretStoreFailure(const TSecretStore& store)
{
    const std::string reason = store.LastError();
    return reason.empty() ? std::string(StoreRefusedText) : reason;
}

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
    // The event loop needs an application object. Without one the job is not started, and the
    // caller reports the default text of KeyringErrorText.
    if (!QCoreApplication::instance()) return QKeychain::OtherError;
    // The job lives on the caller's stack and its result is read after it finishes, so it must not
    // delete itself.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Other events still run while this waits, so timers and slots may be entered before the call
    // returns; only user input is held back.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error();
}

} // namespace

std::string KeyringErrorText(int error)
{
    switch (static_cast<QKeychain::Error>(error)) {
    case QKeychain::NoError:
    // A missing entry is no failure: ReadSecret returns false for it as for an error, and the
    // empty text tells the two apart.
    case QKeychain::EntryNotFound:
        return std::string();
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return "キーリングが拒否しました（キーリングのパスワードの入力が取り消されたか、閉じられました）";
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return NoKeyringText;
    default:
        // Also what a dismissed prompt for a new keyring gives: the keyring it would have
        // made does not exist.
        return "キーリングが応じませんでした（キーリングのパスワードの入力が取り消されたか、閉じられました）";
    }
}

bool TKeyringSecretStore::ReadSecret(const std::string& name, std::string& value)
{
    value.clear();
    QKeychain::ReadPasswordJob job(QString::fromStdString(FService));
    job.setKey(QString::fromStdString(name));
    const QKeychain::Error e = RunJob(job);
    FLastError = KeyringErrorText(e);
    if (e != QKeychain::NoError) return false;
    value = job.textData().toStdString();
    return true;
}

bool TKeyringSecretStore::WriteSecret(const std::string& name, const std::string& value)
{
    QKeychain::WritePasswordJob job(QString::fromStdString(FService));
    job.setKey(QString::fromStdString(name));
    job.setTextData(QString::fromStdString(value));
    const QKeychain::Error e = RunJob(job);
    FLastError = KeyringErrorText(e);
    if (e != QKeychain::NoError) return false;
    // A keyring may answer a write it did not keep without an error: only a value read
    // back counts as stored.
    std::string stored;
    // ReadSecret sets FLastError anew, so a failed read keeps its own reason. A missing entry or a
    // different value leaves it empty, and the next line fills it. Bytes that are not valid UTF-8
    // change on the way through QString and so fail the comparison.
    if (ReadSecret(name, stored) && stored == value) return true;
    if (FLastError.empty()) FLastError = "キーリングに保存した値を読み返せませんでした";
    return false;
}

bool TKeyringSecretStore::DeleteSecret(const std::string& name)
{
    QKeychain::DeletePasswordJob job(QString::fromStdString(FService));
    job.setKey(QString::fromStdString(name));
    QKeychain::Error e = RunJob(job);
    FLastError = KeyringErrorText(e);
    return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
}

bool TKeyringSecretStore::Probe()
{
    // Reads an entry and stores nothing. EntryNotFound is as good an answer as a value, since it
    // shows that a keyring replied.
    QKeychain::ReadPasswordJob job(QString::fromStdString(FService));
    job.setKey(QStringLiteral("probe"));
    QKeychain::Error e = RunJob(job);
    FLastError = KeyringErrorText(e);
    return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
}

#else

std::string KeyringErrorText(int error)
{
    // 0 stands for no error here too, as with QKeychain::NoError.
    return error == 0 ? std::string() : std::string(NoKeyringText);
}
bool TKeyringSecretStore::ReadSecret(const std::string&, std::string& value)
{
    value.clear();
    FLastError = NoKeyringText;
    return false;
}
bool TKeyringSecretStore::WriteSecret(const std::string&, const std::string&)
{
    FLastError = NoKeyringText;
    return false;
}
bool TKeyringSecretStore::DeleteSecret(const std::string&)
{
    FLastError = NoKeyringText;
    return false;
}
bool TKeyringSecretStore::Probe()
{
    FLastError = NoKeyringText;
    return false;
}

#endif

std::unique_ptr<TSecretStore> CreateSecretStore()
{
    auto keyring = std::make_unique<TKeyringSecretStore>();
    if (keyring->Probe()) return keyring;
    return std::make_unique<TMemorySecretStore>(RunOnlySecretNotice);
}
