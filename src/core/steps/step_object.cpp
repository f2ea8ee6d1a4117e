/*
 * Gives the converter typed, checked access to its JSON input and turns bad values into errors
 * that name their place. A JsonObjectView wraps one object and its JsonPath; its typed getters go
 * through find, which decides what counts as absent, and then check the type. Text that passes is
 * screened for characters XML cannot carry, in the getters as well as in textForm and TextForm.
 * Failures end in throwTypeError or throwConversionError, and only there is the path rendered.
 * Views and paths refer to the caller's data, so the JSON tree and the parent path nodes must
 * outlive them.
 */
#include "core/steps/step_object.h"

#include "core/text/xml_text.h"

#include <vector>

namespace sw {

// Walks from this node up to the root, which has no parent and adds nothing, then writes the chain
// in reverse. "steps", element 2, "text" becomes "steps[2].text": the dot goes only before a
// member name that follows other text.
std::string JsonPath::render() const
{
    std::vector<const JsonPath*> chain;
    for (const JsonPath* p = this; p != nullptr && p->parent != nullptr; p = p->parent) {
        chain.push_back(p);
    }
    std::string text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const JsonPath* p = *it;
        if (p->key.empty()) {
            text += '[';
            text += std::to_string(p->index);
            text += ']';
        } else {
            if (!text.empty()) {
                text += '.';
            }
            text += p->key;
        }
    }
    return text;
}

std::string_view jsonTypeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return "text";
    case Json::value_t::boolean:
        return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "number";
    case Json::value_t::array:
        return "list";
    case Json::value_t::object:
        return "object";
    case Json::value_t::null:
    case Json::value_t::discarded:
        return "null";
    case Json::value_t::binary:
        return "binary";
    }
    // Reached only by a type value outside the enumeration; the switch has no default.
    return "null";
}

void throwConversionError(const JsonPath& path, std::string_view what)
{
    throw ConversionError(path.render(), std::string(what));
}

void throwTypeError(const JsonPath& path, std::string_view expected, const Json& value)
{
    throw ConversionError(
        JsonError::typeMismatch(path.render(), std::string(expected), std::string(jsonTypeName(value))));
}

void checkWritableText(std::string_view text, const JsonPath& path)
{
    if (const std::optional<ForbiddenXmlChar> bad = findForbiddenXmlChar(text)) {
        throwConversionError(path, codePointName(bad->codePoint) + " cannot be written in FileMaker XML");
    }
}

namespace {

constexpr int kMaxTextFormDepth = 32;

// Uses its own stack instead of recursion, so measuring a deep value cannot itself exhaust the
// call stack. The value counts as depth 1 and scalars are skipped before the limit is tested: with
// limit 1, [5] passes and [[]] does not.
bool nestsDeeperThan(const Json& value, int limit)
{
    struct Frame
    {
        const Json* value;
        int depth;
    };

    std::vector<Frame> stack{{&value, 1}};
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        if (!f.value->is_structured()) {
            continue;
        }
        if (f.depth > limit) {
            return true;
        }
        for (const Json& child : *f.value) {
            stack.push_back({&child, f.depth + 1});
        }
    }
    return false;
}

std::string uncheckedTextForm(const Json& value, const JsonPath& path)
{
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::null:
        return "null";
    case Json::value_t::array:
    case Json::value_t::object:
        // Must come before dump, which recurses once per nesting level.
        if (nestsDeeperThan(value, kMaxTextFormDepth)) {
            throwConversionError(path, "value nested too deeply");
        }
        // The replace handler swaps invalid UTF-8 for U+FFFD where dump would otherwise throw its
        // own exception, one without a path.
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    default:
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

} // namespace

// For lists and objects the check runs on the dumped JSON, where control characters are already
// escaped, so U+0001 fails as a plain text but passes inside a list.
std::string textForm(const Json& value, const JsonPath& path)
{
    std::string text = uncheckedTextForm(value, path);
    checkWritableText(text, path);
    return text;
}

TextForm::TextForm(const Json& value, const JsonPath& path)
{
    if (value.is_string()) {
        // The view points into the JSON value, which must outlive this object. In the other branch
        // it points into _owned, so a member-by-member copy would view the source's buffer.
        _view = value.get_ref<const std::string&>();
        checkWritableText(_view, path);
    } else {
        _owned = textForm(value, path);
        _view = _owned;
    }
}

JsonObjectView::JsonObjectView(const Json& value, const JsonPath& path, bool filtered)
    : _object(value)
    , _path(path)
    , _filtered(filtered)
{
    if (!value.is_object()) {
        throwTypeError(path, "object", value);
    }
}

const Json* JsonObjectView::find(std::string_view key) const
{
    auto it = _object.find(key);
    // JSON null counts as absent in both kinds of view; only the empty text depends on _filtered.
    if (it == _object.end() || it->is_null()) {
        return nullptr;
    }
    if (_filtered && it->is_string() && it->get_ref<const std::string&>().empty()) {
        return nullptr;
    }
    return &*it;
}

std::optional<std::string_view> JsonObjectView::text(std::string_view key) const
{
    const Json* v = find(key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        throwTypeError(_path.member(key), "text", *v);
    }
    const std::string_view text = v->get_ref<const std::string&>();
    checkWritableText(text, _path.member(key));
    return text;
}

std::optional<std::string_view> JsonObjectView::textEvenEmpty(std::string_view key) const
{
    const auto it = _object.find(key);
    // Looks at the object directly because find hides an empty text in a filtered view. Everything
    // else, including null and wrong types, takes the usual route through text.
    if (it != _object.end() && it->is_string() && it->get_ref<const std::string&>().empty()) {
        return std::string_view();
    }
    return text(key);
}

std::string_view JsonObjectView::requiredText(std::string_view key) const
{
    const std::optional<std::string_view> value = text(key);
    if (!value) {
        throwConversionError(_path.member(key), "is missing");
    }
    return *value;
}

std::optional<bool> JsonObjectView::boolean(std::string_view key) const
{
    const Json* v = find(key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (!v->is_boolean()) {
        throwTypeError(_path.member(key), "boolean", *v);
    }
    return v->get<bool>();
}

bool JsonObjectView::isTrue(std::string_view key) const
{
    const Json* v = find(key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

const Json* JsonObjectView::list(std::string_view key) const
{
    const Json* v = find(key);
    if (v == nullptr) {
        return nullptr;
    }
    if (!v->is_array()) {
        throwTypeError(_path.member(key), "list", *v);
    }
    return v;
}

} // namespace sw
