#pragma once

#include "core/checks/finding.h"

#include <QString>

namespace sw {

/// A finding in the interface's language, where it stands first ("step 3: Field “Contacts::Nmae” is not in the
/// project (did you mean “Contacts::Name”?)"). A rule this build does not know, or a finding without the names its
/// rule needs, is shown as the backend worded it.
QString localizedFinding(const Finding& finding);

} // namespace sw
