#pragma once

#include <map>
#include <memory>
#include <string>

// Where the betting accounts' secrets live (the IPAT PIN and P-ARS number, the Rakuten
// password and PIN): the desktop keyring, or for the run only where no keyring answers.
// Names are plain ASCII such as "IPATCODE1/PIN"; values are UTF-8. No implementation
// logs a value.
class TSecretStore
{
public:
    virtual ~TSecretStore() = default;
    // False when the secret is missing or the store failed; value is then emptied.
    virtual bool ReadSecret(const std::string& name, std::string& value) = 0;
    virtual bool WriteSecret(const std::string& name, const std::string& value) = 0;
    // True also when there was nothing to delete.
    virtual bool DeleteSecret(const std::string& name) = 0;
    // False for a store whose secrets end with the run.
    virtual bool IsPersistent() const = 0;
    // What the user must be told about this store at start-up; empty for the keyring.
    virtual std::string Notice() const { return std::string(); }
    // Why the last call failed, in words for the user; empty after a success and where a
    // read found no such secret.
    virtual std::string LastError() const { return std::string(); }
};

// What the user is told when a store refused a secret: its own reason, else that the
// keyring did not store it.
std::string SecretStoreFailure(const TSecretStore& store);

// Keeps secrets in memory: the test store, and the run-only store with its notice.
class TMemorySecretStore : public TSecretStore
{
public:
    explicit TMemorySecretStore(std::string notice = std::string()) : FNotice(std::move(notice)) {}
    bool ReadSecret(const std::string& name, std::string& value) override;
    bool WriteSecret(const std::string& name, const std::string& value) override;
    bool DeleteSecret(const std::string& name) override;
    bool IsPersistent() const override { return false; }
    std::string Notice() const override { return FNotice; }

private:
    std::map<std::string, std::string> FSecrets;
    std::string FNotice;
};

// The desktop keyring (Secret Service or KWallet through QtKeychain), service name
// "Hoofline". Each call waits for its job in a local event loop, so a
// QCoreApplication must exist.
class TKeyringSecretStore : public TSecretStore
{
public:
    explicit TKeyringSecretStore(std::string service = "Hoofline");
    bool ReadSecret(const std::string& name, std::string& value) override;
    bool WriteSecret(const std::string& name, const std::string& value) override;
    bool DeleteSecret(const std::string& name) override;
    bool IsPersistent() const override { return true; }
    std::string LastError() const override { return FLastError; }
    // Asks the keyring once; true when it answered (a missing entry counts as an answer).
    bool Probe();

private:
    std::string FService;
    std::string FLastError;
};

// The words for the user of a keyring job's error (a QKeychain::Error): empty for none and
// for a missing entry. A dismissed prompt (Escape, キャンセル or its close) comes back as a
// refusal or, where the keyring had to be made first, as another error.
std::string KeyringErrorText(int error);

// The text shown when the secrets are kept for the run only.
extern const char* const RunOnlySecretNotice;

// Chosen once at start-up: the keyring when one answers, else a run-only store whose
// Notice() tells the user.
std::unique_ptr<TSecretStore> CreateSecretStore();
