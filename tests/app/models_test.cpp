// Reading the backend's rows into the application's records.
#include "app/models/generation.h"
#include "app/models/generation_state.h"
#include "app/models/profile.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using Json = nlohmann::ordered_json;

// The smallest row Profile accepts, with the test's columns laid over it. On a duplicate key the
// value from extra wins, so a case can also override the id or the date.
Json profileRow(Json extra)
{
    Json row = {{"id", "u1"}, {"created_at", "2026-12-01T10:00:00+00:00"}};
    row.update(extra);
    return row;
}

TEST(ProfileRows, DefaultsUnknownPlansAndPushedColumns)
{
    const Profile bare = Profile::fromJson(profileRow(Json::object()));
    EXPECT_EQ(bare.generationsLimit, 5);
    EXPECT_EQ(bare.locale, "en");
    EXPECT_EQ(bare.plan, Plan::free);
    EXPECT_EQ(bare.credits, 0);
    // An unknown plan name falls back to free rather than failing, so a plan added on the server
    // does not make the whole profile unreadable.
    EXPECT_EQ(Profile::fromJson(profileRow({{"plan", "enterprise"}})).plan, Plan::free);
    // An explicit null in a column that has a default is accepted as well, and it does not disturb
    // the plan beside it.
    EXPECT_EQ(Profile::fromJson(profileRow({{"plan", "team"}, {"generations_limit", nullptr}})).plan, Plan::team);
    EXPECT_THROW(Profile::fromJson({{"id", "u1"}}), JsonReadError) << "created_at is required";
    // Reading a full row is strict about types: a text where a number belongs throws. The pushed
    // rows below are treated more leniently.
    EXPECT_THROW(Profile::fromJson(profileRow({{"credits", "many"}})), JsonReadError);

    // A pushed row: the columns it carries replace, the others stay; a wrong type changes nothing.
    const Profile held = Profile::fromJson(profileRow({{"credits", 7}, {"pending_feedback_rewards", 1}}));

    // The held profile has 7 credits, 1 pending reward and the free plan. Columns are judged one
    // by one: in the third row the text "6" leaves the credits at 7, while the valid 0 beside it
    // still replaces the pending 1. The last row is an array, not an object, so it changes nothing
    // and must not throw.
    const struct
    {
        Json row;
        long long credits;
        long long pending;
        Plan plan;
    } pushes[] = {
        {{{"id", "u1"}, {"plan", "pro"}}, 7, 1, Plan::pro},
        {{{"credits", 6}}, 6, 1, Plan::free},
        {{{"credits", "6"}, {"pending_feedback_rewards", 0}}, 7, 0, Plan::free},
        {Json::array(), 7, 1, Plan::free},
    };

    for (const auto& p : pushes) {
        const Profile next = held.withColumns(p.row);
        EXPECT_EQ(next.credits, p.credits) << p.row.dump();
        EXPECT_EQ(next.pendingFeedbackRewards, p.pending) << p.row.dump();
        EXPECT_EQ(next.plan, p.plan) << p.row.dump();
        // No pushed row carries created_at, although fromJson requires it, so a partial row has to
        // go through withColumns.
        EXPECT_EQ(next.createdAt, held.createdAt);
    }
}

TEST(GenerationRows, TypesFeedbackAndCategories)
{
    // The date here has a space and no offset, unlike the profile rows, and must be accepted too.
    const Json base = {{"id", "g1"}, {"user_id", "u1"}, {"prompt", "p"}, {"created_at", "2026-12-01 10:00:00"}};

    // An unknown type and a missing one differ: "macro" becomes autoType, while null stays empty.
    // An unknown feedback such as "meh" is dropped without taking the valid category with it.
    // Categories are matched by their stored spelling, so "wrong_logic" is read and "wrongLogic"
    // is not.
    const struct
    {
        Json extra;
        std::optional<GenerationType> type;
        std::optional<Feedback> feedback;
        std::optional<FeedbackCategory> category;
    } cases[] = {
        {{{"type", "script"}}, GenerationType::script, std::nullopt, std::nullopt},
        {{{"type", "macro"}}, GenerationType::autoType, std::nullopt, std::nullopt},
        {{{"type", nullptr}}, std::nullopt, std::nullopt, std::nullopt},
        {{{"feedback", "meh"}, {"feedback_category", "wrong_logic"}},
         std::nullopt,
         std::nullopt,
         FeedbackCategory::wrongLogic},
        {{{"feedback", "bad"}, {"feedback_category", "wrongLogic"}}, std::nullopt, Feedback::bad, std::nullopt},
    };

    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so columns of an earlier case cannot leak into the
        // next.
        Json row = base;
        row.update(c.extra);
        const Generation g = Generation::fromJson(row);
        EXPECT_EQ(g.type, c.type) << c.extra.dump();
        EXPECT_EQ(g.feedback, c.feedback) << c.extra.dump();
        EXPECT_EQ(g.feedbackCategory, c.category) << c.extra.dump();
        EXPECT_FALSE(g.success) << "absent success is false";
    }
    Json noPrompt = base;
    noPrompt.erase("prompt");
    EXPECT_THROW(Generation::fromJson(noPrompt), JsonReadError);
}

TEST(GenerationRows, WhatTheHistoryShowsOfEachKind)
{
    // The prompt is left out because each case supplies its own. Success is true here, and the
    // failure case overrides it.
    const Json base = {{"id", "g1"}, {"user_id", "u1"}, {"created_at", "2026-12-01 10:00:00"}, {"success", true}};

    // Titles come from the prompt and depend on the type. "Explain: Tidy Up" loses its prefix and
    // gives "Tidy Up", while a bare "Explain" or the placeholder "script" gives the unnamed label.
    // An improve prompt with the built-in fix text gives the fixed label, but one the user wrote,
    // such as "Commit first", is shown as it is.
    const struct
    {
        Json row;
        std::optional<GenerationType> type;
        const char* title;
        bool copiesForFileMaker;
        std::optional<std::string> explanation;
    } cases[] = {
        {{{"type", "steps"}, {"prompt", "Beep twice"}, {"output_json", {{"steps", Json::array({{{"step", "Beep"}}})}}}},
         GenerationType::steps,
         "Beep twice",
         true,
         std::nullopt},
        {{{"type", "customFunction"}, {"prompt", "Add"}, {"output_xml", "<fmxmlsnippet type=\"FMObjectList\"/>"}},
         GenerationType::customFunction,
         "Add",
         true,
         std::nullopt},
        {{{"type", "explain"}, {"prompt", "Explain: Tidy Up"}, {"output_json", {{"text", "### What it does"}}}},
         GenerationType::explain,
         "Tidy Up",
         false,
         "### What it does"},
        // Steps explained without their script, stored now and in older rows.
        {{{"type", "explain"}, {"prompt", "Explain"}, {"output_json", {{"text", "x"}}}},
         GenerationType::explain,
         "UNNAMED",
         false,
         "x"},
        {{{"type", "explain"}, {"prompt", "Explain: script"}, {"output_json", {{"text", "x"}}}},
         GenerationType::explain,
         "UNNAMED",
         false,
         "x"},
        {{{"type", "improve"},
          {"prompt", "Fix the issues listed below. Prioritize correctness.\n\nPROBLEMS (must fix):\n- x"},
          {"output_json", {{"steps", Json::array()}}}},
         GenerationType::improve,
         "FIXED",
         true,
         std::nullopt},
        {{{"type", "improve"}, {"prompt", "Commit first"}, {"output_json", {{"steps", Json::array()}}}},
         GenerationType::improve,
         "Commit first",
         true,
         std::nullopt},
        // A failure keeps its message, not a script: nothing to copy, and no empty snippet.
        {{{"type", "steps"}, {"prompt", "Oops"}, {"success", false}, {"output_json", {{"error", "broken"}}}},
         GenerationType::steps,
         "Oops",
         false,
         std::nullopt},
    };

    for (const auto& c : cases) {
        Json row = base;
        row.update(c.row);
        const Generation g = Generation::fromJson(row);
        EXPECT_EQ(g.type, c.type) << row.dump();
        // The two labels are passed in by the caller, so recognisable words here prove which
        // fallback was taken.
        EXPECT_EQ(historyTitleOf(g, "FIXED", "UNNAMED"), c.title) << row.dump();
        // Only the presence of a snippet is compared. The improve rows show that an empty list of
        // steps still counts as something to copy, whereas a failed row does not.
        EXPECT_EQ(storedSnippetOf(g, false).has_value(), c.copiesForFileMaker) << row.dump();
        EXPECT_EQ(storedExplanationOf(g), c.explanation) << row.dump();
    }
}

TEST(GenerationStates, APartialUpdateAlwaysReplacesTheError)
{
    GenerationState s;
    s.xml = "<x/>";
    s.error = "old";
    s.errorType = GenerationErrorType::network;
    s.feedbackSubmitted = true;
    // The update names only isLoading, yet error and errorType are emptied while xml and
    // feedbackSubmitted are kept. Code that wants to keep an error through copyWith has to pass it
    // again.
    const GenerationState loading = s.copyWith({.isLoading = true});
    EXPECT_TRUE(loading.isLoading);
    EXPECT_FALSE(loading.error);
    EXPECT_FALSE(loading.errorType);
    EXPECT_TRUE(loading.feedbackSubmitted) << "kept when not given";
    EXPECT_EQ(loading.xml, "<x/>");
    // Here isLoading is not named and stays true, so setting an error does not by itself end the
    // loading state.
    const GenerationState failed = loading.copyWith({.error = "new"});
    EXPECT_TRUE(failed.isLoading);
    EXPECT_EQ(failed.error, "new");
}

} // namespace
} // namespace sw
