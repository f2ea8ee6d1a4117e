#pragma once

#include <QString>

namespace sw {

/// What this build is: "Stepwright VERSION", and with `verbose` every deployment setting it was configured with
/// (the backend's address and key after the ".env" asset, the web pages, the support address, the checkout pages,
/// the update feed and its public key), one "name: value" a line.
QString deploymentReport(bool verbose);

} // namespace sw
