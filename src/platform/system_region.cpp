/*
 * Applies the comma-decimal region rule to the locale name, read anew on each call.
 */
#include "core/text/locale_region.h"
#include "platform/system_locale.h"

namespace sw {

bool systemUsesCommaDecimal()
{
    return isCommaDecimalRegion(systemLocaleName());
}

} // namespace sw
