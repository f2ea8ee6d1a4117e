#pragma once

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

    virtual std::optional<std::string> read(const std::string& key) = 0;
    /// Returns false when the secret could not be kept.
    virtual bool write(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

/// One file a key in a folder, created readable and writable by the owner only, replaced atomically.
class FileSecretStore : public SecretStore
{
public:
    explicit FileSecretStore(QString folder);

    std::optional<std::string> read(const std::string& key) override;
    bool write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

    QString pathOf(const std::string& key) const;

private:
    QString _folder;
};

} // namespace sw::supabase
