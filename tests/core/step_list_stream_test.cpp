/*
 * Checks that converting a step list piece by piece gives the same result as parsing the whole
 * text and converting it at once. One helper runs the streaming route and joins its pieces, the
 * other runs the whole route, and both turn an exception into an error text so that failures can
 * be compared like output. Documents of other shapes must be declined by the streaming route
 * without any output, which leaves them to the whole conversion.
 */
#include "converter_support.h"
#include "core/steps/generated_json.h"
#include "core/steps/step_list_stream.h"
#include "core/text/json_text.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

/// The streamed document, or the error text; `handled` tells whether the text was taken as a plain step list.
std::string streamed(const std::string& text, bool& handled, std::size_t pieceBytes = 7)
{
    FmXmlConverter converter(false);
    std::string xml;
    try {
        // The pieces are appended in the order they arrive, so the result does not depend on where
        // they were cut.
        handled = convertStepListText(
            text, converter, [&](std::string_view piece) { xml += piece; }, pieceBytes);
    } catch (const std::exception& e) {
        // The assignment in the try block never took place, so the flag is set here: a text that
        // fails with an error counts as taken. Pieces received before the error are dropped, and
        // only the message is compared.
        handled = true;
        return std::string("error: ") + e.what();
    }
    return xml;
}

/// What converting the whole text gives, or the error text.
std::string whole(const std::string& text)
{
    // A new converter for each call, so nothing can carry over from one document to the next.
    try {
        FmXmlConverter converter(false);
        return convertGeneratedJson(parseJsonText(text), converter).xml;
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

TEST(StepListStream, WritesWhatTheWholeConversionWrites)
{
    // The second document has a "steps" list inside another object, which must not be mistaken for
    // the one at the top. Others leave blocks open, close them in lower case, or break off in the
    // middle of the text.
    const char* documents[] = {
        R"({"steps":[]})",
        R"({"other":{"steps":[1]},"steps":[{"step":"Beep"},{"step":"Set Variable","variable":"$a","value":"1"}]})",
        R"({"steps":[{"step":"If","condition":"a"},{"step":"Beep"},{"step":"Loop"},{"step":"End Loop"},{"step":"end if"}]})",
        R"({"steps":[{"step":"If","condition":"a"},{"step":"Beep"}]})",
        R"({"steps":[{"step":"End If"},{"step":"Loop","steps":[{"step":"If"},{"step":"End If"}]},{"step":"End Loop"}]})",
        R"({"steps":[{"step":"If","steps":[{"step":"Beep"}],"else":[{"step":"Beep"}]},{"step":"No such step"}]})",
        R"({"steps":[{"step":"Show Custom Dialog","title":"T","inputFields":[{"field":"$x","label":"L"}]}]})",
        // Errors: the first one, with its place.
        R"({"steps":[{"step":"Beep"},{"step":"Set Variable","repetition":2},{"step":"Set Variable","value":3}]})",
        R"({"steps":[{"step":"Beep"},7]})",
        R"({"steps":[{"step":"Beep"}]} x)",
        R"({"steps":[{"step":"Beep"})",
    };
    for (const char* text : documents) {
        // Starts with the opposite of the expected value, so the check below proves that the call
        // set it.
        bool handled = false;
        EXPECT_EQ(streamed(text, handled), whole(text)) << text;
        EXPECT_TRUE(handled) << text;
    }
}

TEST(StepListStream, LeavesOtherFormsToTheWholeConversion)
{
    // What rules a document out may come after the list, as "customFunction" does here, or may be
    // a second "steps" key. Even then nothing may have been written. The first document has a step
    // that sets no variable name, yet no error text may come back.
    const char* documents[] = {
        R"({"scripts":[],"steps":[{"step":"Set Variable","repetition":2}]})",
        R"({"steps":[{"step":"Beep"}],"customFunction":{"name":"f"}})",
        R"({"customFunctions":[]})",
        R"({"success":true,"json":{"steps":[]},"steps":[]})",
        R"({"steps":null})",
        R"({"steps":{"step":"Beep"}})",
        R"({"steps":[],"steps":[{"step":"Beep"}]})",
        R"({})",
        R"([{"steps":[]}])",
        R"("steps")",
    };
    for (const char* text : documents) {
        bool handled = true;
        EXPECT_EQ(streamed(text, handled), "") << text;
        EXPECT_FALSE(handled) << text;
    }
}

TEST(StepListStream, RefusesNulBytesLikeTheWholeReader)
{
    // The length is given because the constructor would otherwise stop at the NUL: 12 bytes of
    // JSON, the NUL and one brace make 14.
    const std::string text("{\"steps\":[]}\0{", 14);
    bool handled = false;
    EXPECT_EQ(streamed(text, handled), whole(text));
}

} // namespace
} // namespace sw
