#pragma once

#include "supabase/secret_store.h"

#include <QString>

#include <memory>

namespace sw::supabase {

/// The operating system's credential store (Keychain, Credential Manager, Secret Service) through QtKeychain.
/// Its jobs are asynchronous; each call here waits for its job, at most `timeoutMs`, so a credential service that
/// never answers cannot hang a sign-in.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service, int timeoutMs = 5000);

    QCoro::Task<std::optional<std::string>> read(std::string key) override;
    QCoro::Task<bool> write(std::string key, std::string value) override;
    QCoro::Task<void> remove(std::string key) override;

    /// Whether a secret can be written, read back and removed here now. Asked once at start, before anything else
    /// runs: it waits for the store's answers.
    bool answers();

private:
    QString _service;
    int _timeoutMs;
};

/// The store sessions are kept in: the credential store when it answers a probe, otherwise the owner-only files
/// under `fileFolder`. The environment variable STEPWRIGHT_SECRET_STORE set to "file" skips the credential store
/// (tests, and machines whose credential service asks for a password at every call).
std::shared_ptr<SecretStore> openSecretStore(const QString& fileFolder,
                                             const QString& service = QStringLiteral("Stepwright"));

} // namespace sw::supabase
