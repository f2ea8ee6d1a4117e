#pragma once

#include <QString>

#include <span>

namespace sw {

/// A model service the settings offer by name: which protocol it speaks, where it usually listens, and whether it
/// takes a key. "Other" is any OpenAI-compatible address the user types.
struct ModelPreset
{
    const char* key;      ///< "demo", "openai", "anthropic", "ollama", "lmstudio", "llamacpp", "other"
    const char* provider; ///< what the backend calls the protocol: "demo", "openai" or "anthropic"
    const char* baseUrl;  ///< the usual address; empty for the demo and "Other"
    bool usesKey;         ///< a local model server takes none
};

/// Every preset, in the order the settings list them.
std::span<const ModelPreset> modelPresets();

/// The preset with `key`; the demo for an unknown one.
const ModelPreset& modelPreset(const QString& key);

/// The preset saved settings belong to: the one of that protocol at that address, "Other" for another
/// OpenAI-compatible address, Anthropic at any address.
const ModelPreset& presetOf(const QString& provider, const QString& baseUrl);

} // namespace sw
