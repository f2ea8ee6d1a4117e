#include "core/steps/step_list_stream.h"

#include "core/text/json_text.h"

#include <optional>
#include <vector>

namespace sw {

namespace {

/// Reads JSON text as events and hands over each element of the top-level "steps" list as a tree of its own, built
/// when it starts and released once handed over; everything else of the document is only looked at, never kept.
class StepSplitter : public nlohmann::json_sax<Json>
{
public:
    explicit StepSplitter(std::function<void(Json&)> onStep)
        : _onStep(std::move(onStep))
    {}

    /// The text is `{"steps": [...]}` with nothing that makes it another form.
    bool isPlainStepList() const { return _rootIsObject && _stepsKeys == 1 && _stepsIsList && !_otherForm; }

    bool null() override { return value(nullptr); }

    bool boolean(bool v) override { return value(v); }

    bool number_integer(number_integer_t v) override { return value(v); }

    bool number_unsigned(number_unsigned_t v) override { return value(v); }

    bool number_float(number_float_t v, const string_t&) override { return value(v); }

    bool string(string_t& v) override { return value(std::move(v)); }

    bool binary(binary_t&) override { return true; }

    bool start_object(std::size_t) override { return open(Json::object()); }

    bool start_array(std::size_t) override
    {
        if (_depth == 1 && _topKey == "steps" && !building()) {
            _stepsIsList = true;
            _inSteps = true;
            ++_depth;
            return true;
        }
        return open(Json::array());
    }

    bool end_object() override { return close(); }

    bool end_array() override
    {
        if (_inSteps && _depth == 2 && !building()) {
            _inSteps = false;
            --_depth;
            return true;
        }
        return close();
    }

    bool key(string_t& k) override
    {
        if (building()) {
            _key = std::move(k);
        } else if (_depth == 1) {
            _topKey = k;
            _stepsKeys += k == "steps" ? 1 : 0;
            _seenSuccess = _seenSuccess || k == "success";
            _seenJson = _seenJson || k == "json";
            _otherForm = _otherForm || k == "scripts" || k == "customFunctions" || k == "customFunction"
                         || (_seenSuccess && _seenJson);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        throw jsonTextError(e);
    }

private:
    bool building() const { return !_stack.empty(); }

    bool startsStep() const { return _inSteps && _depth == 2 && !building(); }

    /// Where a new value goes: into the container being built, or as a whole step.
    Json* place(Json&& v)
    {
        Json* parent = _stack.back();
        if (parent->is_array()) {
            parent->push_back(std::move(v));
            return &parent->back();
        }
        Json& slot = (*parent)[_key];
        slot = std::move(v);
        return &slot;
    }

    bool value(Json&& v)
    {
        if (building()) {
            place(std::move(v));
        } else if (startsStep()) {
            _onStep(v);
        } else if (_depth == 1 && _topKey == "steps") {
            _stepsIsList = false; // "steps" is a text, a number, null ...
        } else if (_depth == 0) {
            _rootIsObject = false;
        }
        return true;
    }

    bool open(Json&& container)
    {
        if (building()) {
            _stack.push_back(place(std::move(container)));
        } else if (startsStep()) {
            _step = std::move(container);
            _stack.push_back(&_step);
        } else if (_depth == 0) {
            _rootIsObject = container.is_object();
        } else if (_depth == 1 && _topKey == "steps") {
            _stepsIsList = false; // an object
        }
        ++_depth;
        return true;
    }

    bool close()
    {
        --_depth;
        if (building()) {
            _stack.pop_back();
            if (!building()) {
                _onStep(_step);
                _step = Json();
            }
        }
        return true;
    }

    std::function<void(Json&)> _onStep;
    std::vector<Json*> _stack; ///< the open containers of the step being built, innermost last
    Json _step;
    std::string _key;
    std::string _topKey;
    int _depth = 0;
    bool _inSteps = false;
    bool _rootIsObject = false;
    bool _stepsIsList = false;
    bool _otherForm = false;
    bool _seenSuccess = false;
    bool _seenJson = false;
    int _stepsKeys = 0;
};

void readSteps(std::string_view text, StepSplitter& splitter)
{
    Json::sax_parse(text.begin(), text.end(), &splitter);
}

} // namespace

bool convertStepListText(std::string_view text,
                         FmXmlConverter& converter,
                         const std::function<void(std::string_view)>& sink,
                         std::size_t pieceBytes)
{
    refuseNulByte(text);

    // First reading: the form of the document, the flat blocks, and the first conversion error. Whether a step
    // opens a flat block changes what it writes, never whether it converts, so each step can be tried at once.
    FlatBlocks flat;
    std::optional<ConversionError> firstError;
    std::size_t index = 0;
    std::string scratch;
    converter.beginStepList(scratch);
    StepSplitter survey([&](Json& step) {
        flat.add(step);
        if (!firstError) {
            scratch.clear();
            try {
                converter.convertListedStep(step, index, false, scratch);
            } catch (const ConversionError& e) {
                firstError = e;
            }
        }
        ++index;
    });
    readSteps(text, survey);
    if (!survey.isPlainStepList()) {
        return false;
    }
    if (firstError) {
        throw *firstError;
    }

    // Second reading: the document, in pieces.
    std::string piece;
    piece.reserve(pieceBytes + (pieceBytes >> 2));
    index = 0;
    converter.beginStepList(piece);
    StepSplitter writer([&](Json& step) {
        converter.convertListedStep(step, index, flat.opensBlock(index), piece);
        ++index;
        if (piece.size() >= pieceBytes) {
            sink(piece);
            piece.clear();
        }
    });
    readSteps(text, writer);
    converter.endStepList(piece);
    sink(piece);
    return true;
}

} // namespace sw
