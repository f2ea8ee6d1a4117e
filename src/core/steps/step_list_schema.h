#pragma once

#include <nlohmann/json_fwd.hpp>

namespace sw {

/// The JSON Schema of a generated step list (the "json" member of a generation: steps, scripts with a folder, or
/// custom functions), with the catalogue's step names as the only names a step may have. Models that accept a
/// schema are held to it; `stepwright-cli catalog --json-schema` prints it.
nlohmann::ordered_json stepListJsonSchema();

} // namespace sw
