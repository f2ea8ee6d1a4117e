// Arbitrary bytes as JSON into the converter. Either a ConversionError comes out, or a document that a strict XML
// reader (expat) accepts, that the validator accepts, and that cleaning leaves with every value as it was (the
// parameter lists aside, which it tidies).
#include "../tests/support/xml_values.h"
#include "core/steps/generated_json.h"
#include "core/text/json_text.h"
#include "core/xml/xml_validator.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, const std::string& xml)
{
    std::fprintf(stderr, "%s\n%s\n", what, xml.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sw::Json json;
    try {
        json = sw::parseJsonText(text);
    } catch (const sw::JsonTextError&) {
        return 0;
    }
    // Both decimal rules, so that the comma path is explored too.
    for (bool comma : {false, true}) {
        sw::FmXmlConverter converter(comma);
        std::string xml;
        try {
            xml = sw::convertGeneratedJson(json, converter).xml;
        } catch (const sw::ConversionError&) {
            continue;
        }
        const sw::test::XmlReading reading = sw::test::readXmlValues(xml);
        if (!reading.ok) {
            fail(("not well-formed: " + reading.error).c_str(), xml);
        }
        if (!sw::XmlValidator().validate(xml).isValid) {
            fail("refused by the validator", xml);
        }
        const std::string cleaned = sw::XmlValidator().clean(xml);
        const sw::test::XmlReading cleanReading = sw::test::readXmlValues(cleaned);
        if (!cleanReading.ok || !sw::XmlValidator().validate(cleaned).isValid) {
            fail("cleaning broke the document", cleaned);
        }
        if (sw::test::valuesBesideParameters(cleanReading) != sw::test::valuesBesideParameters(reading)) {
            fail("cleaning changed a value", xml);
        }
    }
    return 0;
}
