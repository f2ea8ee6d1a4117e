/*
 * Fetches the user's default locale name as UTF-16 and converts it to UTF-8.
 */
#include "platform/system_locale.h"

#include <string>
#include <windows.h>

namespace sw {

std::string systemLocaleName()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    // The length counts the terminating zero: "en-US" gives 6, of which 5 are converted; 0 means
    // failure and 1 an empty name.
    if (length <= 1) {
        return {};
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, length - 1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, length - 1, result.data(), bytes, nullptr, nullptr);
    return result;
}

} // namespace sw
