/*
 * Builds the server's settings from the process environment in a single pass. Numeric settings
 * start from the defaults in ServerConfig and are replaced only by values that parse, while some
 * are also forced into a range. Text settings are copied as found, so an unset one comes out
 * empty.
 */
#include "server_config.h"

#include <QProcessEnvironment>

#include <algorithm>

namespace sw::server {

namespace {

long long envNumber(const QProcessEnvironment& env, const char* name, long long fallback)
{
    // An unset variable, or text such as "10s", fails to parse and silently gives the fallback;
    // zero and negative numbers parse and reach the caller.
    bool ok = false;
    const long long value = env.value(QString::fromLatin1(name)).toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

ServerConfig ServerConfig::fromEnvironment()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ServerConfig c;
    c.jwtSecret = env.value(QStringLiteral("STEPWRIGHT_JWT_SECRET")).toStdString();
    c.accessTokenSeconds = envNumber(env, "STEPWRIGHT_JWT_EXPIRY", c.accessTokenSeconds);
    c.refreshReuseSeconds = envNumber(env, "STEPWRIGHT_REFRESH_REUSE_SECONDS", c.refreshReuseSeconds);
    // Exactly "1" turns this on; "true" or an unset variable gives false, whatever the default.
    c.confirmEmail = env.value(QStringLiteral("STEPWRIGHT_CONFIRM_EMAIL")) == QLatin1String("1");
    c.signupCredits = envNumber(env, "STEPWRIGHT_SIGNUP_CREDITS", c.signupCredits);
    c.siteUrl = env.value(QStringLiteral("STEPWRIGHT_SITE_URL"));
    c.minIntervalMs = envNumber(env, "STEPWRIGHT_MIN_INTERVAL_MS", c.minIntervalMs);
    c.schemaPromptChars = envNumber(env, "STEPWRIGHT_SCHEMA_PROMPT_CHARS", c.schemaPromptChars);
    c.budgetMs = std::clamp<long long>(envNumber(env, "STEPWRIGHT_LLM_BUDGET_MS", c.budgetMs), 100, 3600000);
    c.signInLimit = envNumber(env, "STEPWRIGHT_SIGNIN_LIMIT", c.signInLimit);
    c.signUpLimit = envNumber(env, "STEPWRIGHT_SIGNUP_LIMIT", c.signUpLimit);
    c.recoverLimit = envNumber(env, "STEPWRIGHT_RECOVER_LIMIT", c.recoverLimit);
    c.rateWindowSeconds = envNumber(env, "STEPWRIGHT_RATE_WINDOW_SECONDS", c.rateWindowSeconds);
    c.mailIntervalSeconds = envNumber(env, "STEPWRIGHT_MAIL_INTERVAL_SECONDS", c.mailIntervalSeconds);
    c.feedbackRewardsPerMonth =
        std::max<long long>(0, envNumber(env, "STEPWRIGHT_FEEDBACK_REWARDS_PER_MONTH", c.feedbackRewardsPerMonth));
    c.linkExpirySeconds = std::max<long long>(1, envNumber(env, "STEPWRIGHT_LINK_EXPIRY_SECONDS", c.linkExpirySeconds));
    // Clamping happens in long long, so the narrowing to int cannot overflow.
    c.maxConnections = static_cast<int>(
        std::clamp<long long>(envNumber(env, "STEPWRIGHT_MAX_CONNECTIONS", c.maxConnections), 8, 1000000));
    // The variable counts MiB but the field holds bytes: 2000 is clamped to 1024, then shifted to
    // 1073741824.
    c.maxBodyBytes = std::clamp<qsizetype>(envNumber(env, "STEPWRIGHT_MAX_BODY_MB", c.maxBodyBytes >> 20), 1, 1024)
                     << 20;
    return c;
}

} // namespace sw::server
