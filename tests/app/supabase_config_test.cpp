/*
 * Checks how the Supabase settings are filled from environment-file text and how that text is
 * parsed. The settings are static state shared by the whole process, so the first test calls
 * reset() before each scenario that has to start from the defaults. The second test calls only the
 * parser and compares its whole map.
 */
#include "app/config/supabase_config.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(SupabaseConfig, ReadsTheEnvironmentFileOverTheDefaults)
{
    SupabaseConfig::reset();
    EXPECT_EQ(SupabaseConfig::url(), SupabaseConfig::defaultUrl());
    EXPECT_FALSE(SupabaseConfig::loadEnvironment(" \n\n"));
    EXPECT_EQ(SupabaseConfig::anonKey(), SupabaseConfig::defaultAnonKey());

    ASSERT_TRUE(SupabaseConfig::loadEnvironment("# comment\r\nSUPABASE_URL = \"https://abc.supabase.co\"\r\n"));
    EXPECT_EQ(SupabaseConfig::url(), QStringLiteral("https://abc.supabase.co"));
    EXPECT_EQ(SupabaseConfig::anonKey(), SupabaseConfig::defaultAnonKey()) << "a missing key keeps its default";

    ASSERT_TRUE(SupabaseConfig::loadEnvironment("SUPABASE_URL=\nSUPABASE_ANON_KEY=abc.def.ghi"));
    EXPECT_EQ(SupabaseConfig::url(), QString()) << "an empty value stays empty";
    EXPECT_EQ(SupabaseConfig::anonKey(), QStringLiteral("abc.def.ghi"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("client.env"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("SUPABASE_URL=http://127.0.0.1:60000\nSUPABASE_ANON_KEY=k\n");
    // Closing writes out the buffered text, so loadAtStart() finds a complete file.
    out.close();
    qputenv("STEPWRIGHT_ENV_FILE", file.toLocal8Bit());
    SupabaseConfig::reset();
    SupabaseConfig::loadAtStart(QStringLiteral(":/missing/.env"));
    EXPECT_EQ(SupabaseConfig::url(), QStringLiteral("http://127.0.0.1:60000"));
    // The variable belongs to the process; left in place, it would lead the second start back to
    // the same file.
    qunsetenv("STEPWRIGHT_ENV_FILE");
    SupabaseConfig::reset();
    SupabaseConfig::loadAtStart(QStringLiteral(":/missing/.env"));
    EXPECT_EQ(SupabaseConfig::url(), SupabaseConfig::defaultUrl()) << "no file: the defaults";
}

TEST(SupabaseConfig, ParsesTheUsualEnvironmentFileForms)
{
    // A occurs twice and the later value wins. The line without an equals sign, the one with an
    // empty name and the comment add nothing, while E is kept with an empty value.
    const auto values =
        parseEnvironment("A=1\nexport B='two words'\n  C = three  \nnot a pair\n=x\nA=again\n#D=4\nE=\"\"\n");
    EXPECT_EQ(values,
              (std::map<std::string, std::string>{{"A", "again"}, {"B", "two words"}, {"C", "three"}, {"E", ""}}));
}

} // namespace
} // namespace sw
