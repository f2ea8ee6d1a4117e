#include "platform/system_locale.h"

#include <cstdlib>
#include <string>

namespace sw {

std::string systemLocaleName()
{
    // The variables in the order in which they decide the numeric locale.
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace sw
