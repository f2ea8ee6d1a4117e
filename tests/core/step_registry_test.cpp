/*
 * Pins the step catalogue: its size, the number of steps in several categories, its first and last
 * entries, and how names are found. The first test walks the list from all(), the others go
 * through lookup(), which gives null for an unknown name. Adding a step or moving it to another
 * category means changing the counts here too.
 */
#include "core/steps/step_registry.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace sw {
namespace {

TEST(StepRegistry, HoldsTheWholeCatalogueInItsGroups)
{
    const auto& all = StepRegistry::all();
    // Ends the test on a wrong size, so front() and back() below never meet an empty list.
    ASSERT_EQ(all.size(), 210u);
    // Names differing only in case would make the lower-case lookup ambiguous.
    std::set<std::string> lower;
    std::map<StepCategory, int> perCategory;
    for (const StepDef& def : all) {
        std::string l(def.name);
        // The unsigned char parameter matters: tolower() is undefined for negative values.
        std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(lower.insert(l).second) << "two names alike in lower case: " << def.name;
        ++perCategory[def.category];
        if (def.category == StepCategory::window || def.category == StepCategory::complex) {
            EXPECT_TRUE(def.handlerKey.has_value()) << def.name;
        }
        // Checks both directions: each toggle has an option element and no other step has one.
        EXPECT_EQ(def.optionElement.has_value(), def.category == StepCategory::toggle) << def.name;
    }
    // These six counts cover 87 of the 210 steps.
    EXPECT_EQ(perCategory[StepCategory::empty], 53);
    EXPECT_EQ(perCategory[StepCategory::toggle], 12);
    EXPECT_EQ(perCategory[StepCategory::navigation], 7);
    EXPECT_EQ(perCategory[StepCategory::window], 9);
    EXPECT_EQ(perCategory[StepCategory::nesting], 3);
    EXPECT_EQ(perCategory[StepCategory::field], 3);
    EXPECT_EQ(all.front().name, "Else");
    EXPECT_EQ(all.back().name, "AVPlayer Set Playback State");
}

TEST(StepRegistry, LooksUpExactlyThenInLowerCase)
{
    struct Case
    {
        const char* query;
        const char* found; ///< catalogue name, or null for absent
    };

    const Case cases[] = {
        {"Set Variable", "Set Variable"},
        {"set variable", "Set Variable"},
        {"SET VARIABLE", "Set Variable"},
        {"Set  Variable", nullptr},
        {" Set Variable", nullptr},
        {"", nullptr},
        {"Speak", "Speak (macOS)"},
        {"perform applescript", "Perform AppleScript (macOS)"},
        {"Open Upload to Host", "Open Upload To Host"},
        {"Configure RAG Account ", "Configure RAG Account"},
        {"Send DDE Execute", "Send DDE Execute (Windows)"},
    };
    for (const Case& c : cases) {
        // Inner double blanks and leading blanks are not forgiven, while names are also found
        // without their platform suffix.
        const StepDef* def = StepRegistry::lookup(c.query);
        if (c.found == nullptr) {
            EXPECT_EQ(def, nullptr) << c.query;
        } else {
            ASSERT_NE(def, nullptr) << c.query;
            EXPECT_EQ(def->name, c.found);
        }
    }
}

TEST(StepRegistry, CategoriesOfTheStepsThatLookAlike)
{
    // The result is used without a null check, so each name here must be in the catalogue.
    EXPECT_EQ(StepRegistry::lookup("Else")->category, StepCategory::empty);
    EXPECT_EQ(StepRegistry::lookup("End If")->category, StepCategory::empty);
    EXPECT_EQ(StepRegistry::lookup("End Loop")->category, StepCategory::empty);
    EXPECT_EQ(StepRegistry::lookup("Move/Resize Window")->category, StepCategory::window);
    EXPECT_EQ(StepRegistry::lookup("View As")->category, StepCategory::window);
    EXPECT_EQ(StepRegistry::lookup("Set Field By Name")->category, StepCategory::complex);
    EXPECT_EQ(StepRegistry::lookup("Exit Loop If")->handlerKey, "exitLoopIf");
    EXPECT_EQ(toString(StepCategory::nesting), "StepCategory.nesting");
}

} // namespace
} // namespace sw
