#include "system_locale.h"

#include "text/locale_region.h"

namespace sw {

bool systemUsesCommaDecimal()
{
    return isCommaDecimalRegion(systemLocaleName());
}

} // namespace sw
