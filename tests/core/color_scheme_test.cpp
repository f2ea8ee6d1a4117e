// The Material 3 colour scheme against the colour library's own values for thirteen seeds (every role, light and
// dark, exact ARGB), read from ../shared/fixtures at test time.
#include "core/color/scheme.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sw {
namespace {

// Returns a JSON null if the file can't be opened, which the tests take as the sign to skip. A
// file that opens but isn't valid JSON makes parse() throw, so the test fails instead.
nlohmann::json fixture()
{
    std::ifstream in(STEPWRIGHT_MATERIAL_SCHEMES_FILE);
    if (!in) {
        return nullptr;
    }
    return nlohmann::json::parse(in);
}

Argb argbOf(const nlohmann::json& text)
{
    // Base 16 accepts the digits with or without a leading 0x.
    return static_cast<Argb>(std::stoul(text.get<std::string>(), nullptr, 16));
}

std::string hex(Argb argb)
{
    // The prefix, eight digits and the closing zero take 11 characters. Padding and capital
    // letters matter, because the result is compared as text with the fixture.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", argb);
    return text;
}

TEST(ColorScheme, MatchesTheColourLibraryForEverySeedAndRole)
{
    const nlohmann::json data = fixture();
    if (data.is_null()) {
        GTEST_SKIP() << "no fixture at " << STEPWRIGHT_MATERIAL_SCHEMES_FILE;
    }
    int compared = 0;
    for (const nlohmann::json& seed : data.at("seeds")) {
        const Argb seedArgb = argbOf(seed.at("seed"));
        SCOPED_TRACE(seed.at("label").get<std::string>());
        const Hct hct = Hct::fromArgb(seedArgb);
        // Hue, chroma and tone are floating-point values and get a small tolerance; the colours
        // below must match exactly.
        EXPECT_NEAR(hct.hue, seed.at("seedHct").at("hue").get<double>(), 1e-9);
        EXPECT_NEAR(hct.chroma, seed.at("seedHct").at("chroma").get<double>(), 1e-9);
        EXPECT_NEAR(hct.tone, seed.at("seedHct").at("tone").get<double>(), 1e-9);
        for (const bool dark : {false, true}) {
            const ColorScheme scheme(seedArgb, dark);
            const nlohmann::json& expected = seed.at(dark ? "dark" : "light");
            for (std::size_t i = 0; i < kColorRoleCount; ++i) {
                const auto role = static_cast<ColorRole>(i);
                const std::string name(colorRoleName(role));
                // Ends the test with the name of the missing role, where at() would throw.
                ASSERT_TRUE(expected.contains(name)) << name;
                EXPECT_EQ(hex(scheme.color(role)), expected.at(name).get<std::string>())
                    << name << (dark ? " (dark)" : " (light)");
                ++compared;
            }
        }
    }
    // 13 seeds in two modes with 55 roles make 1430 comparisons. The total fails if the fixture
    // loses a seed or the number of roles changes.
    EXPECT_EQ(compared, 13 * 2 * 55);
}

TEST(ColorScheme, PalettesHaveTheLibrarysTonesAndKeyColours)
{
    const nlohmann::json data = fixture();
    if (data.is_null()) {
        GTEST_SKIP() << "no fixture";
    }
    for (const nlohmann::json& seed : data.at("seeds")) {
        SCOPED_TRACE(seed.at("label").get<std::string>());
        for (const auto& [name, palette] : seed.at("palettes").items()) {
            // Built from hue and chroma alone, so the key colour and the tones have to be worked
            // out by the class.
            const TonalPalette tones(palette.at("hue").get<double>(), palette.at("chroma").get<double>());
            EXPECT_EQ(hex(tones.keyArgb()), palette.at("keyColor").at("argb").get<std::string>()) << name;
            EXPECT_NEAR(tones.keyColor().tone, palette.at("keyColor").at("tone").get<double>(), 1e-9) << name;
            // A palette may lack either group, and a missing one is passed over.
            for (const char* group : {"tones", "extraTones"}) {
                if (!palette.contains(group)) {
                    continue;
                }
                for (const auto& [tone, argb] : palette.at(group).items()) {
                    // JSON keys are texts, so the tone is converted to a number first; stod also
                    // takes fractions.
                    EXPECT_EQ(hex(tones.tone(std::stod(tone))), argb.get<std::string>()) << name << " tone " << tone;
                }
            }
        }
    }
}

} // namespace
} // namespace sw
