#pragma once

// Which model service the server's `generate` asks: `model.json` in the data folder (written by
// `stepwright-server model set` and by the application's settings, owner-only), re-read when it changes; the
// STEPWRIGHT_PROVIDER / STEPWRIGHT_LLM_* variables override it.

#include "provider.h"

#include <QString>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sw::server {

struct ModelSettings
{
    std::string provider = "demo"; ///< "demo", "openai" or "anthropic"
    std::string baseUrl;
    std::string model;
    std::string apiKey;
    long long maxTokens = 8192;
    int timeoutMs = 120000;

    bool operator==(const ModelSettings&) const = default;
};

/// Checks `s` as `writeModelSettings` does (filling in Anthropic's default base URL; a model name unless
/// `needsModel` is false, as for listing the models); throws std::runtime_error with a clear text.
void checkModelSettings(ModelSettings& s, bool needsModel = true);

/// The settings file of a data folder.
QString modelSettingsPath(const QString& dataDir);

/// The settings in `path`: the demo when there is no file; throws std::runtime_error with a clear text when the
/// file cannot be read or says something that is not a setting.
ModelSettings readModelSettings(const QString& path);

/// Checks `settings` (a known provider; a base URL of http or https and a model for the services; the default base
/// URL of Anthropic's) and writes them so that only the owner may read them, replacing the file at once. Throws
/// std::runtime_error with a clear text.
void writeModelSettings(const QString& path, ModelSettings settings);

/// What may be shown of the settings: provider, base URL, model, and whether a key is held, never the key.
nlohmann::ordered_json describeModel(const ModelSettings& settings);

/// A provider for the settings (the demo answers from `demoFile`).
std::unique_ptr<Provider> providerFor(const ModelSettings& settings, const QString& demoFile);

/// The provider `generate` uses: the environment's when STEPWRIGHT_PROVIDER is set, otherwise the data folder's
/// settings, looked at before each request and rebuilt when the file changed (calls already running finish on the
/// provider they began with). A file that cannot be read leaves the last good provider and logs why, once.
std::unique_ptr<Provider> configuredProvider(const QString& dataDir, const QString& demoFile);

/// The models the service of `settings` lists (by its base URL and key), or the reason it did not.
std::variant<std::vector<std::string>, std::string> listModels(const ModelSettings& settings);

/// Sends a one-step request through `provider` and waits for it: nothing when it answered a usable step list, or the
/// service's reason.
std::optional<std::string> testProvider(Provider& provider, int timeoutMs);

} // namespace sw::server
