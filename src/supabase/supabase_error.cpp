/*
 * Builds the text that what() returns once, at construction, from the status, code and message;
 * the fields are stored beside it unchanged.
 */
#include "supabase/supabase_error.h"

namespace sw::supabase {

namespace {

// Leaves out what is absent: status 0, code "timeout" and no message give "Request failed (code
// timeout)".
std::string textForm(int status, const std::string& code, const std::string& message)
{
    std::string text = message.empty() ? std::string("Request failed") : message;
    if (status != 0 || !code.empty()) {
        text += " (";
        if (status != 0) {
            text += "status " + std::to_string(status);
        }
        if (!code.empty()) {
            text += std::string(status != 0 ? ", " : "") + "code " + code;
        }
        text += ")";
    }
    return text;
}

} // namespace

// The base is initialised first, so textForm reads both strings before they are moved.
SupabaseError::SupabaseError(int status, std::string code, std::string message, std::string body)
    : std::runtime_error(textForm(status, code, message))
    , _status(status)
    , _code(std::move(code))
    , _message(std::move(message))
    , _body(std::move(body))
{}

} // namespace sw::supabase
