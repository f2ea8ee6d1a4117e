#pragma once

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sw::supabase {
class SecretStore;
}

namespace sw {

/// The backend's address and anonymous key: from the loaded environment file when it names them (an empty value
/// stays empty), otherwise the build's defaults (CMake settings STEPWRIGHT_SUPABASE_URL and
/// STEPWRIGHT_SUPABASE_ANON_KEY; by default the local server's address).
class SupabaseConfig
{
public:
    static QString url();
    static QString anonKey();

    /// Loads an environment file's text; false (and nothing loaded) for an empty text.
    static bool loadEnvironment(std::string_view text);

    /// At start: the file named by STEPWRIGHT_ENV_FILE, else `assetPath` (the ".env" asset). Failures are
    /// swallowed: the defaults then hold.
    static void loadAtStart(const QString& assetPath);

    /// Forgets what was loaded.
    static void reset();

    /// Where the application and the command line keep the signed-in session: the credential store, or owner-only
    /// files under the user's data folder ("stepwright/sessions") where none answers.
    static std::shared_ptr<supabase::SecretStore> sessionStore();

    static QString defaultUrl();
    static QString defaultAnonKey();
};

/// KEY=VALUE lines: blank lines and lines starting with "#" are skipped, "export " before a key is allowed, white
/// space around keys and values is dropped, a value in matching single or double quotes loses them, and a later
/// key wins. Lines without "=" are skipped.
std::map<std::string, std::string> parseEnvironment(std::string_view text);

} // namespace sw
