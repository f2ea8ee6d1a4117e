#pragma once

#include <stdexcept>
#include <string>

namespace sw {

/// A JSON value that is not what its reader needs: where it is ("steps[2].text", "schema_json.tables[0].name"),
/// what was expected and what was found (either may be empty when the problem is of another kind), and the
/// problem in words. The message is "<path>: <problem>" ("(top level)" for the root).
class JsonError : public std::runtime_error
{
public:
    /// A value of the wrong type: the problem reads "expected <expected>" and, when `got` is known, ", got <got>".
    static JsonError typeMismatch(std::string path, std::string expected, std::string got = {});

    /// Any other problem, in words.
    JsonError(std::string path, std::string problem);

    const std::string& path() const { return _path; }

    const std::string& expected() const { return _expected; }

    const std::string& got() const { return _got; }

    const std::string& problem() const { return _problem; }

    /// The path with `outer` in front: the error as the enclosing value's reader reports it. "[2]" is joined
    /// without a dot.
    std::string pathWithin(const std::string& outer) const;

protected:
    JsonError(std::string path, std::string problem, std::string expected, std::string got);

private:
    std::string _path;
    std::string _problem;
    std::string _expected;
    std::string _got;
};

} // namespace sw
