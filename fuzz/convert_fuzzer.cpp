// Arbitrary bytes as JSON into the converter: either XML or a ConversionError / JSON parse error comes out.
#include "steps/generated_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sw::Json json = sw::Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    // Both decimal rules, so that the comma path is explored too.
    for (bool comma : {false, true}) {
        sw::FmXmlConverter converter(comma);
        try {
            const sw::ConvertedSnippet snippet = sw::convertGeneratedJson(json, converter);
            if (!snippet.xml.starts_with("<fmxmlsnippet type=\"FMObjectList\">")
                || !snippet.xml.ends_with("</fmxmlsnippet>")) {
                std::abort();
            }
        } catch (const sw::ConversionError&) {
        }
    }
    return 0;
}
