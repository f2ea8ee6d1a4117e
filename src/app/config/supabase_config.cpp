/*
 * Supplies the backend's address and anonymous key, looking first in a map parsed from environment
 * text and then in strings fixed at build time. The map is one static shared by the whole process:
 * loading replaces it whole, reset drops it, and url and anonKey look it up again on each call.
 * Loading therefore has to come before the first read, or that read gets the default.
 */
#include "app/config/supabase_config.h"

#include "supabase/keychain_secret_store.h"

#include <QFile>
#include <QStandardPaths>

namespace sw {

namespace {

std::optional<std::map<std::string, std::string>>& loaded()
{
    static std::optional<std::map<std::string, std::string>> environment;
    return environment;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

QString lookup(const char* key, const QString& fallback)
{
    const auto& environment = loaded();
    if (!environment) {
        return fallback;
    }
    const auto it = environment->find(key);
    return it == environment->end() ? fallback : QString::fromStdString(it->second);
}

} // namespace

std::map<std::string, std::string> parseEnvironment(std::string_view text)
{
    std::map<std::string, std::string> values;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // The last line may lack a newline. Without this case npos + 1 would wrap to 0 and the
        // same text would be read again for ever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.starts_with("export ")) {
            line = trim(line.substr(7));
        }
        // The first "=" splits the line, so `A=b=c` gives key A and value `b=c`.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            continue;
        }
        const std::string_view key = trim(line.substr(0, equals));
        std::string_view value = trim(line.substr(equals + 1));
        // The length check keeps a lone quote from counting as both opening and closing. White
        // space inside the quotes survives, since trimming came first.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        values[std::string(key)] = std::string(value);
    }
    return values;
}

QString SupabaseConfig::defaultUrl()
{
    return QStringLiteral(STEPWRIGHT_SUPABASE_URL);
}

QString SupabaseConfig::defaultAnonKey()
{
    return QStringLiteral(STEPWRIGHT_SUPABASE_ANON_KEY);
}

QString SupabaseConfig::url()
{
    return lookup("SUPABASE_URL", defaultUrl());
}

QString SupabaseConfig::anonKey()
{
    return lookup("SUPABASE_ANON_KEY", defaultAnonKey());
}

bool SupabaseConfig::loadEnvironment(std::string_view text)
{
    // Text of white space alone leaves an earlier map in place, while text holding just comments
    // replaces it with an empty one.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return false;
    }
    loaded() = parseEnvironment(text);
    return true;
}

void SupabaseConfig::loadAtStart(const QString& assetPath)
{
    const QByteArray chosen = qgetenv("STEPWRIGHT_ENV_FILE");
    QFile file(chosen.isEmpty() ? assetPath : QString::fromLocal8Bit(chosen));
    // A file over 1 MiB is ignored like one that cannot be opened.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) {
        return;
    }
    loadEnvironment(file.readAll().toStdString());
}

void SupabaseConfig::reset()
{
    loaded().reset();
}

std::shared_ptr<supabase::SecretStore> SupabaseConfig::sessionStore()
{
    return supabase::openSecretStore(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                     + QStringLiteral("/stepwright/sessions"));
}

} // namespace sw
