/*
 * Turns database rows into profile values and merges partial rows into an existing one. A full
 * read is strict about the identifying columns and throws, while a merge takes over just the
 * columns whose type fits. Both work on values, so the profile a merge or copy starts from is
 * never changed.
 */
#include "app/models/profile.h"

#include "core/schema/json_reading.h"
#include "core/text/name_table.h"

namespace sw {

namespace jr = json_reading;

namespace {

long long integerOr(const SchemaJson& row, std::string_view key, long long fallback)
{
    return jr::optionalInteger(row, key).value_or(fallback);
}

} // namespace

constexpr NameTable<Plan, 3> kPlans = {{{Plan::free, "free"}, {Plan::pro, "pro"}, {Plan::team, "team"}}};

Plan planFromName(std::string_view name)
{
    // The lookup gives an empty optional for an unlisted name, which is why a plan such as "gold"
    // reads as free and no error is raised.
    return valueIn(kPlans, name).value_or(Plan::free);
}

std::string_view toString(Plan plan)
{
    return nameIn(kPlans, plan, "free");
}

Profile Profile::fromJson(const SchemaJson& row)
{
    Profile p;
    p.id = jr::string(row, "id");
    const std::string created = jr::string(row, "created_at");
    // Parsed before anything is stored in the profile, because a text that is present but not a
    // date must fail like a missing one; there is no default time to fall back on.
    const std::optional<TimePoint> at = parseIsoDateTime(created);
    if (!at) {
        jr::fail("created_at", "ISO 8601 date-time");
    }
    p.createdAt = *at;
    p.email = jr::optionalString(row, "email");
    const SchemaJson* plan = jr::member(row, "plan");
    // The type is tested before get_ref, which throws on a JSON value that is not a string; a null
    // or a number therefore gives free.
    p.plan = plan != nullptr && plan->is_string() ? planFromName(plan->get_ref<const std::string&>()) : Plan::free;
    p.stripeCustomerId = jr::optionalString(row, "stripe_customer_id");
    p.credits = integerOr(row, "credits", 0);
    p.generationsThisMonth = integerOr(row, "generations_this_month", 0);
    p.generationsLimit = integerOr(row, "generations_limit", 5);
    p.hasPurchased = jr::boolean(row, "has_purchased", false);
    p.feedbackCreditsEarned = integerOr(row, "feedback_credits_earned", 0);
    p.pendingFeedbackRewards = integerOr(row, "pending_feedback_rewards", 0);
    p.locale = jr::optionalString(row, "locale").value_or("en");
    return p;
}

Profile Profile::copyWith(std::optional<long long> newCredits, std::optional<long long> newPendingFeedbackRewards) const
{
    Profile p = *this;
    // An empty argument means "keep": with 10 credits, copyWith({}, 2) leaves the 10 and changes
    // only the pending rewards.
    p.credits = newCredits.value_or(credits);
    p.pendingFeedbackRewards = newPendingFeedbackRewards.value_or(pendingFeedbackRewards);
    return p;
}

Profile Profile::withColumns(const SchemaJson& row) const
{
    Profile p = *this;
    if (!row.is_object()) {
        return p;
    }
    // Writes only when the column exists as an integer, so a null, a text or 12.5 leaves the old
    // number. It must not share the defaults of fromJson, or a pushed row without "credits" would
    // set the balance to 0.
    const auto integer = [&row](const char* key, long long& into) {
        const auto it = row.find(key);
        if (it != row.end() && it->is_number_integer()) {
            into = it->get<long long>();
        }
    };
    // Null counts as a value here, since these columns are optional: {"email": null} clears the
    // address, {"email": 7} and a missing column keep it.
    const auto text = [&row](const char* key, std::optional<std::string>& into) {
        const auto it = row.find(key);
        if (it != row.end() && (it->is_string() || it->is_null())) {
            into = it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
        }
    };
    integer("credits", p.credits);
    integer("generations_this_month", p.generationsThisMonth);
    integer("generations_limit", p.generationsLimit);
    integer("feedback_credits_earned", p.feedbackCreditsEarned);
    integer("pending_feedback_rewards", p.pendingFeedbackRewards);
    text("email", p.email);
    text("stripe_customer_id", p.stripeCustomerId);
    if (const auto it = row.find("plan"); it != row.end() && it->is_string()) {
        p.plan = planFromName(it->get_ref<const std::string&>());
    }
    if (const auto it = row.find("has_purchased"); it != row.end() && it->is_boolean()) {
        p.hasPurchased = it->get<bool>();
    }
    // The locale is not optional in the profile, so a null keeps the old one instead of clearing
    // it.
    if (const auto it = row.find("locale"); it != row.end() && it->is_string()) {
        p.locale = it->get<std::string>();
    }
    return p;
}

} // namespace sw
