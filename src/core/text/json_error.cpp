/*
 * Builds errors that locate a bad JSON value by its path; the other ways to construct one end at
 * the four-text constructor.
 */
#include "core/text/json_error.h"

namespace sw {

namespace {

std::string message(const std::string& path, const std::string& problem)
{
    return (path.empty() ? std::string("(top level)") : path) + ": " + problem;
}

} // namespace

JsonError::JsonError(std::string path, std::string problem)
    : JsonError(std::move(path), std::move(problem), {}, {})
{}

// The base class is initialized first, so the message reads `path` and `problem` before they are
// moved into the members.
JsonError::JsonError(std::string path, std::string problem, std::string expected, std::string got)
    : std::runtime_error(message(path, problem))
    , _path(std::move(path))
    , _problem(std::move(problem))
    , _expected(std::move(expected))
    , _got(std::move(got))
{}

JsonError JsonError::typeMismatch(std::string path, std::string expected, std::string got)
{
    std::string problem = "expected " + expected + (got.empty() ? std::string() : ", got " + got);
    return JsonError(std::move(path), std::move(problem), std::move(expected), std::move(got));
}

std::string JsonError::pathWithin(const std::string& outer) const
{
    if (_path.empty()) {
        return outer;
    }
    // "[2].name" within "steps" gives "steps[2].name"; "text" within "steps[2]" gives
    // "steps[2].text".
    return outer + (_path.front() == '[' ? "" : ".") + _path;
}

} // namespace sw
