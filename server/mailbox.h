#pragma once

#include <QString>

#include <optional>
#include <string>

namespace sw::server {

/// The local server's outgoing mail: each message is a file in DATA/mail/, readable by the owner only, so that the
/// person who runs the server can follow confirmation and recovery links without a mail server.
class Mailbox
{
public:
    explicit Mailbox(const QString& dataDir);

    /// Writes one message; returns the file's path (empty when it could not be written).
    QString send(const std::string& to, const std::string& subject, const std::string& body) const;

    /// The link of the newest message to `to` (any case) whose link is of `type` ("recovery", "signup").
    std::optional<std::string> newestLink(const std::string& to, const std::string& type) const;

private:
    QString _folder;
};

} // namespace sw::server
