#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace sw::supabase {

/// Where a session's tokens are kept between runs. The operating system's credential store where one answers; a
/// file readable by its owner only elsewhere (headless Linux has no credential service).
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // Awaitable: a credential store answers when it answers, and nobody waits in a nested event loop for it.
    virtual QCoro::Task<std::optional<std::string>> read(std::string key) = 0;
    /// False when the secret could not be kept.
    virtual QCoro::Task<bool> write(std::string key, std::string value) = 0;
    virtual QCoro::Task<void> remove(std::string key) = 0;
};

/// One file a key in a folder, created readable and writable by the owner only, replaced atomically.
class FileSecretStore : public SecretStore
{
public:
    explicit FileSecretStore(QString folder);

    /// Files answer at once: the tasks are finished when they are returned.
    QCoro::Task<std::optional<std::string>> read(std::string key) override;
    QCoro::Task<bool> write(std::string key, std::string value) override;
    QCoro::Task<void> remove(std::string key) override;

    QString pathOf(const std::string& key) const;

private:
    QString _folder;
};

} // namespace sw::supabase
