#pragma once

#include "core/schema/user_project.h"

#include <optional>
#include <string>
#include <string_view>

namespace sw {

enum class Plan
{
    free,
    pro,
    team,
};

/// By exact name; any other text gives `free`.
Plan planFromName(std::string_view name);
std::string_view toString(Plan plan);

/// A user's row of `profiles`.
struct Profile
{
    std::string id;
    std::optional<std::string> email;
    Plan plan = Plan::free;
    std::optional<std::string> stripeCustomerId;
    long long credits = 0;
    long long generationsThisMonth = 0;
    long long generationsLimit = 5;
    TimePoint createdAt;
    bool hasPurchased = false;
    long long feedbackCreditsEarned = 0;
    long long pendingFeedbackRewards = 0;
    std::string locale = "en";

    /// Reads a row; "id" and "created_at" are required, every other column has its default when absent or null.
    /// Throws JsonReadError.
    static Profile fromJson(const SchemaJson& row);

    Profile copyWith(std::optional<long long> newCredits,
                     std::optional<long long> newPendingFeedbackRewards = {}) const;

    /// This profile with the columns a pushed row carries (a realtime change); columns it lacks stay, and a column
    /// of the wrong type is ignored rather than taken as its default.
    Profile withColumns(const SchemaJson& row) const;

    bool operator==(const Profile&) const = default;
};

} // namespace sw
