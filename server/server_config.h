#pragma once

#include "core/backend/function_contract.h"

#include <QString>

#include <string>

namespace sw::server {

/// Everything that can be set for a server; read from the environment and the command line.
struct ServerConfig
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 54321;
    QString dataDir;
    std::string jwtSecret; ///< STEPWRIGHT_JWT_SECRET, or the secret file of the data folder
    long long accessTokenSeconds = 3600;
    long long refreshReuseSeconds = 10;
    bool confirmEmail = false;
    long long signupCredits = 5;
    QString siteUrl;                ///< where recovery and confirmation links may lead; default: this server
    long long minIntervalMs = 2000; ///< between two generations of one user
    long long schemaPromptChars = backend::kSchemaPromptChars;
    long long budgetMs =
        backend::kBudgetMs;     ///< a generation (the model and its repair) or an explanation stream, at most
    long long signInLimit = 30; ///< attempts per address and per client in the rate window
    long long signUpLimit = 30;
    long long recoverLimit = 30;
    long long rateWindowSeconds = 300;
    long long mailIntervalSeconds = 60;
    qsizetype maxBodyBytes = 32 * 1024 * 1024;
    long long feedbackRewardsPerMonth = 10; ///< credits an account may earn for feedback in one UTC month
    long long linkExpirySeconds = 3600;     ///< how long a confirmation or recovery link works
    int maxConnections = 512;               ///< open HTTP and WebSocket connections at once
    bool logging = true;

    /// Reads the STEPWRIGHT_* variables over the defaults.
    static ServerConfig fromEnvironment();
};

} // namespace sw::server
