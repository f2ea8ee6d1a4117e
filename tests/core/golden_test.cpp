#include "core/steps/generated_json.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace sw {
namespace {

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Each folder under tests/data/converter holds input.json and expected.xml (the snippet and a newline);
/// a folder whose name ends in "-comma" is converted with the decimal comma.
TEST(GoldenConversions, MatchTheirExpectedXml)
{
    const std::filesystem::path root = std::filesystem::path(STEPWRIGHT_TEST_DATA_DIR) / "converter";
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const Json input = Json::parse(readText(entry.path() / "input.json"));
        FmXmlConverter converter(name.ends_with("-comma"));
        EXPECT_EQ(convertGeneratedJson(input, converter).xml + "\n", readText(entry.path() / "expected.xml"));
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

} // namespace
} // namespace sw
