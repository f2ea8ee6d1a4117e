/*
 * Keeps a fixed table of model services and finds entries in it by key or by saved protocol and
 * address. The address lookup normalises both sides before comparing and falls back on the key
 * lookup for its general answers. Returned references and the span point into static storage, so
 * they stay valid for the whole run.
 */
#include "app/models/model_preset.h"

namespace sw {
namespace {

// The first row must stay the demo: both lookups return kPresets[0] when nothing else fits.
constexpr ModelPreset kPresets[] = {
    {"demo", "demo", "", false},
    {"openai", "openai", "https://api.openai.com/v1", true},
    {"anthropic", "anthropic", "https://api.anthropic.com", true},
    {"ollama", "openai", "http://127.0.0.1:11434/v1", false},
    {"lmstudio", "openai", "http://127.0.0.1:1234/v1", false},
    {"llamacpp", "openai", "http://127.0.0.1:8080/v1", false},
    {"other", "openai", "", true},
};

/// An address as typed and as saved compare alike: no trailing slash, "localhost" as the loopback address.
QString comparable(QString url)
{
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    url.replace(QLatin1String("://localhost:"), QLatin1String("://127.0.0.1:"));
    return url.toLower();
}

} // namespace

std::span<const ModelPreset> modelPresets()
{
    return kPresets;
}

const ModelPreset& modelPreset(const QString& key)
{
    for (const ModelPreset& preset : kPresets) {
        if (key == QLatin1String(preset.key)) {
            return preset;
        }
    }
    return kPresets[0];
}

const ModelPreset& presetOf(const QString& provider, const QString& baseUrl)
{
    if (provider == QLatin1String("anthropic")) {
        return modelPreset(QStringLiteral("anthropic"));
    }
    if (provider != QLatin1String("openai")) {
        return kPresets[0];
    }
    for (const ModelPreset& preset : kPresets) {
        if (QLatin1String(preset.provider) == provider && *preset.baseUrl != '\0'
            && comparable(QLatin1String(preset.baseUrl)) == comparable(baseUrl)) {
            return preset;
        }
    }
    return modelPreset(QStringLiteral("other"));
}

} // namespace sw
