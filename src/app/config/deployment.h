#pragma once

#include <QString>

namespace sw {

/// What a deployment sets besides its backend (CMake settings): the support address and the checkout page of each
/// credit pack.
struct Deployment
{
    static QString supportEmail();

    /// The hosted checkout page of a credit pack ("micro", "starter", "builder", "power"); empty for another key.
    static QString checkoutPage(const QString& pack);
};

} // namespace sw
