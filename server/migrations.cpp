#include "migrations.h"

#include <string_view>
#include <vector>

namespace sw::server {

namespace {

/// The schema, one migration a step. A database whose version is higher than the last step was written by a newer
/// program and is refused untouched.
const std::vector<std::string_view>& migrations()
{
    static const std::vector<std::string_view> steps = {
        R"sql(
CREATE TABLE users (
    id TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    user_metadata TEXT NOT NULL DEFAULT '{}',
    email_confirmed_at TEXT,
    confirmation_token TEXT,
    confirmation_sent_at TEXT,
    recovery_token TEXT,
    recovery_sent_at TEXT,
    last_sign_in_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE refresh_tokens (
    token_hash TEXT PRIMARY KEY,
    session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    used_at INTEGER,
    created_at INTEGER NOT NULL
);
CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id);
CREATE TABLE profiles (
    id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    email TEXT,
    plan TEXT NOT NULL DEFAULT 'free',
    stripe_customer_id TEXT,
    credits INTEGER NOT NULL DEFAULT 0 CHECK (credits >= 0),
    generations_this_month INTEGER NOT NULL DEFAULT 0,
    generations_limit INTEGER NOT NULL DEFAULT 5,
    created_at TEXT NOT NULL,
    has_purchased INTEGER NOT NULL DEFAULT 0,
    feedback_credits_earned INTEGER NOT NULL DEFAULT 0,
    pending_feedback_rewards INTEGER NOT NULL DEFAULT 0,
    locale TEXT NOT NULL DEFAULT 'en'
);
CREATE TABLE generations (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    prompt TEXT NOT NULL,
    type TEXT,
    output_xml TEXT,
    output_json TEXT,
    tokens_used INTEGER,
    success INTEGER NOT NULL DEFAULT 0,
    feedback TEXT,
    feedback_category TEXT,
    corrected_xml TEXT,
    feedback_notes TEXT,
    created_at TEXT NOT NULL,
    feedback_rewarded INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX generations_user ON generations(user_id, created_at);
CREATE TABLE user_projects (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    schema_json TEXT NOT NULL,
    table_count INTEGER NOT NULL DEFAULT 0,
    field_count INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
CREATE INDEX user_projects_user ON user_projects(user_id, created_at);
-- At most three projects a user, whoever inserts them.
CREATE TRIGGER user_projects_at_most_three BEFORE INSERT ON user_projects
WHEN (SELECT count(*) FROM user_projects WHERE user_id = NEW.user_id) >= 3
BEGIN
    SELECT RAISE(ABORT, 'Maximum 3 projects allowed.');
END;
)sql",
        // Generations are charged before the model is asked: a reservation is kept until the answer is delivered
        // (or refunded), and reservations left by a server that stopped are refunded at the next start. Usage and
        // feedback rewards count per UTC month. Rows stored before this step earn no feedback reward, since a row
        // could then be written by its user.
        R"sql(
ALTER TABLE generations ADD COLUMN credits_charged INTEGER NOT NULL DEFAULT 0;
ALTER TABLE profiles ADD COLUMN usage_month TEXT;
ALTER TABLE profiles ADD COLUMN reward_month TEXT;
ALTER TABLE profiles ADD COLUMN rewards_in_month INTEGER NOT NULL DEFAULT 0;
-- Refresh tokens are spent to the millisecond, so that a reuse window of 0 means none.
UPDATE refresh_tokens SET used_at = used_at * 1000 WHERE used_at IS NOT NULL;
CREATE TABLE pending_charges (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    credits INTEGER NOT NULL,
    created_at TEXT NOT NULL
);
)sql",
    };
    return steps;
}

} // namespace

void migrate(Database& database, const std::string& where)
{
    const int version = database.userVersion();
    const int known = static_cast<int>(migrations().size());
    if (version > known) {
        throw DatabaseError(0,
                            "the database in " + where + " has schema version " + std::to_string(version)
                                + ", newer than this program knows (" + std::to_string(known)
                                + "); it was left unchanged");
    }
    for (int step = version; step < known; ++step) {
        Database::Transaction transaction(database);
        database.exec(migrations()[static_cast<std::size_t>(step)]);
        database.setUserVersion(step + 1);
        transaction.commit();
    }
}

} // namespace sw::server
