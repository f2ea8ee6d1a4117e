/*
 * Reads the current locale's identifier from Core Foundation as UTF-8, or gives an empty string.
 */
#include "platform/system_locale.h"

#include <CoreFoundation/CoreFoundation.h>
#include <string>

namespace sw {

std::string systemLocaleName()
{
    CFLocaleRef locale = CFLocaleCopyCurrent();
    if (locale == nullptr) {
        return {};
    }
    std::string result;
    if (CFStringRef identifier = CFLocaleGetIdentifier(locale)) {
        char buffer[128];
        if (CFStringGetCString(identifier, buffer, sizeof buffer, kCFStringEncodingUTF8)) {
            result = buffer;
        }
    }
    // The copied locale is owned here and must be released; the identifier is only borrowed from
    // it, so its text is taken first.
    CFRelease(locale);
    return result;
}

} // namespace sw
