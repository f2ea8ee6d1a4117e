/*
 * Writes progress reports without flooding the stream. show() compares a report with the last one
 * written and drops it when it adds too little; finish(), which the destructor also calls, clears
 * a terminal line that is still open.
 */
#pragma once

#include "core/schema/saxml_parser.h"

#include <ostream>
#include <string>
#include <string_view>

namespace sw::cli {

/// Progress on standard error: one updating line on a terminal, a line per step elsewhere.
class ProgressLine
{
public:
    ProgressLine(std::ostream& err, bool enabled, bool terminal)
        : _err(err)
        , _enabled(enabled)
        , _terminal(terminal)
    {}

    ~ProgressLine() { finish(); }

    void show(std::string_view what, double fraction)
    {
        if (!_enabled) {
            return;
        }
        const int percent = fraction < 0 ? -1 : static_cast<int>(fraction * 100);
        // Off a terminal the same step is written again only after 25 more points: after 10%, 34%
        // is dropped and 35% is written. An unknown fraction (-1) passes this rule.
        if (what == _what && (percent == _percent || (!_terminal && percent >= 0 && percent < _percent + 25))) {
            return;
        }
        _what = std::string(what);
        _percent = percent;
        std::string line = "stepwright-cli: " + _what + (percent >= 0 ? " " + std::to_string(percent) + "%" : " ...");
        if (_terminal) {
            // The escape clears to the end of the line, so a shorter text leaves no remains of a
            // longer one.
            _err << "\r" << line << "\x1b[K" << std::flush;
            _open = true;
        } else {
            _err << line << "\n" << std::flush;
        }
    }

    void finish()
    {
        if (_open) {
            _err << "\r\x1b[K" << std::flush;
            _open = false;
        }
    }

private:
    std::ostream& _err;
    bool _enabled;
    bool _terminal;
    bool _open = false;
    std::string _what;
    // Matches neither a percentage nor the -1 of an unknown fraction.
    int _percent = -2;
};

/// How a parse phase is named on the progress line.
inline std::string_view phaseLabel(ParsePhase phase)
{
    switch (phase) {
    case ParsePhase::preparing:
        return "preparing";
    case ParsePhase::parsingXml:
        return "parsing XML";
    case ParsePhase::readingSchema:
        break;
    }
    return "reading the schema";
}

} // namespace sw::cli
