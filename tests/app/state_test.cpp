// The application's state holders against a real server: generation, profile, history, projects, language.
#include "../support/run.h"
#include "../support/server_process.h"
#include "../support/wait.h"
#include "app/providers/generation_notifier.h"
#include "app/providers/history_notifier.h"
#include "app/providers/locale_notifier.h"
#include "app/providers/profile_notifier.h"
#include "app/providers/project_list_notifier.h"
#include "app/providers/provider_container.h"
#include "app/providers/selected_project_id.h"
#include "core/text/export_decoding.h"
#include "platform/method_channel.h"
#include "supabase/coroutine_run.h"
#include "supabase/realtime_client.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sw {
namespace {

using supabase::FileSecretStore;
using supabase::SupabaseClient;
using test::waitUntil;
using Json = nlohmann::ordered_json;

using test::run;

/// Preferences in a folder of the test's own.
class IsolatedSettings
{
public:
    // A plain QSettings() uses the default format, so the format is switched to INI first and the
    // INI user path is then pointed at the temporary folder. Both settings hold for the whole
    // process, so this object has to exist before any code under test opens its preferences.
    IsolatedSettings()
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
        QSettings().clear();
    }

private:
    QTemporaryDir _dir;
};

/// Every state a holder went through, in order, taken from its signal.
template <typename Holder>
class StateLog
{
public:
    // Copies the state at every signal, since the holder has moved on by the time a test looks.
    // The state held before the log was made is not included.
    explicit StateLog(Holder& holder)
    {
        QObject::connect(
            &holder, &Holder::stateChanged, &_context, [this, &holder] { states.push_back(holder.state()); });
    }

    std::vector<std::decay_t<decltype(std::declval<Holder>().state())>> states;

private:
    // The connection ends with this object. It is declared after states and so destroyed first,
    // which means no signal can reach a vector that is already gone.
    QObject _context;
};

/// The scripted model's answers for these tests, and the server's limits relaxed for them.
test::ServerProcess::Environment serverEnvironment()
{
    // The tests choose an answer by the words in their prompt, such as "beep", "down" or "broken".
    // The "broken" explanation fails only after two chunks, which gives a stream that ends in an
    // error with text already received.
    test::ServerProcess::Environment env = test::scriptedProvider(R"({"responses": [
        {"mode": "generate", "match": "beep", "json": {"steps": [{"step": "Beep"}]}},
        {"mode": "generate", "match": "down", "error": "The model is down."},
        {"mode": "explain", "match": "broken", "chunks": ["Half ", "an "], "error": "The model stopped.", "delayMs": 10},
        {"mode": "explain", "match": "", "chunks": ["One ", "two."], "delayMs": 10}]})");
    // The tests generate back to back, so no pause is required between requests. The 200 credits
    // cover the 150 generations of the history test.
    env[QStringLiteral("STEPWRIGHT_MIN_INTERVAL_MS")] = QStringLiteral("0");
    env[QStringLiteral("STEPWRIGHT_SIGNUP_CREDITS")] = QStringLiteral("200");
    return env;
}

// Each test gets its own server, preferences and secrets, with a client and a container already
// connected to them. Tests reach the holders through the container and use newClient where a
// second, independent session is needed.
class StateAgainstServer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(server.error(), ""); }

    /// A client of its own (another window, the command line) on the same server.
    std::unique_ptr<SupabaseClient> newClient()
    {
        // The counter gives each client its own secret folder, so one client's session never shows
        // up in another. The fixture's own client gets folder "1".
        return std::make_unique<SupabaseClient>(
            server.url(),
            QString::fromUtf8(server.anonKey()),
            std::make_shared<FileSecretStore>(secrets.filePath(QString::number(++_clients))));
    }

    /// Signs `email` up and waits for the profile.
    void signUp(const std::string& email)
    {
        // The answer is not checked here: if the sign-up fails, the wait below fails instead. The
        // email is compared because a profile of the previous user may still be present.
        run(client->signUp(email, "S3cret-pass", Json::object()));
        ASSERT_TRUE(waitUntil([&] {
            const auto p = container.profileNotifierProvider().profile();
            return p && p->email == email;
        }));
    }

    // The order of these members matters. The initialiser of client calls newClient, which needs
    // server, secrets and _clients to be ready, and the container needs the client and the
    // channels. Destruction runs in reverse, so the container goes before what it refers to.
    IsolatedSettings settings;
    test::ServerProcess server{serverEnvironment(), true};
    QTemporaryDir secrets;
    int _clients = 0;
    std::unique_ptr<SupabaseClient> client = newClient();
    MethodChannels channels;
    ProviderContainer container{*client, &channels};
};

TEST_F(StateAgainstServer, GenerationChecksSpendsAndKeepsTheOldResultBesideANewError)
{
    GenerationNotifier& tab = container.generationProvider(GenerationMode::generate);
    StateLog log(tab);

    run(tab.generate("make it beep"));
    EXPECT_EQ(tab.state().error, "Not authenticated");

    signUp("ana@example.org");
    ProfileNotifier& profile = container.profileNotifierProvider();
    // Overwrites only the local balance. A call that asks for 3 is then refused with 2 credits,
    // while the plain call further down passes with 1.
    profile.updateCredits(2);
    QSignalSpy requests(&tab, &GenerationNotifier::generationStored);
    run(tab.generate("make it beep", 3));
    EXPECT_EQ(tab.state().error, "No credits remaining. Purchase more to continue.");
    EXPECT_EQ(tab.state().errorType, GenerationErrorType::noCredits);
    EXPECT_FALSE(tab.state().isLoading);
    EXPECT_EQ(requests.count(), 0) << "refused without a request";

    profile.updateCredits(1);
    // Drops the states of the refused calls, so front() below is the first state of the new
    // request.
    log.states.clear();
    run(tab.generate("make it beep"));
    ASSERT_GE(log.states.size(), 2u);
    EXPECT_TRUE(log.states.front().isLoading);
    EXPECT_FALSE(log.states.front().error) << "loading clears the earlier error";
    const GenerationState done = tab.state();
    EXPECT_FALSE(done.isLoading);
    EXPECT_EQ(done.isValid, true);
    ASSERT_TRUE(done.xml);
    EXPECT_NE(done.xml->find("name=\"Beep\""), std::string::npos);
    EXPECT_TRUE(done.generationId);
    EXPECT_EQ(requests.count(), 1);
    // The account began with 200 credits and one was spent, giving 199. Counting down from the
    // local 1 would have given 0, so this shows that the answer's balance replaces the local one.
    EXPECT_EQ(profile.profile()->credits, 199) << "the server's balance, not the local one";

    run(tab.generate("the model is down"));
    EXPECT_EQ(tab.state().error, "The model is down.");
    EXPECT_EQ(tab.state().errorType, GenerationErrorType::serverError);
    EXPECT_EQ(tab.state().xml, done.xml) << "the previous result stays";
    EXPECT_EQ(tab.state().generationId, done.generationId);

    // Feedback on the result: sent once, the state says so and the error goes.
    run(tab.submitFeedback(FeedbackCategory::wrongLogic, std::nullopt, std::string("Beeps twice"), Feedback::bad));
    EXPECT_TRUE(tab.state().feedbackSubmitted);
    EXPECT_FALSE(tab.state().error);

    // The clipboard gets the XML and its kind; an explanation has none to give.
    QVariant sent;
    // The container was given a pointer to these channels at construction, so a handler registered
    // this late is still found when the copy is made.
    channels.setHandler(QStringLiteral("com.velmora/clipboard"),
                        [&](QString, QVariant arguments) -> QCoro::Task<MethodResult> {
                            sent = arguments;
                            co_return MethodResult::of(true);
                        });
    EXPECT_TRUE(run(tab.copyToClipboard()));
    EXPECT_EQ(sent.toMap().value(QStringLiteral("xml")).toString().toStdString(), *done.xml);
    EXPECT_FALSE(run(container.generationProvider(GenerationMode::explain).copyToClipboard()));
}

TEST_F(StateAgainstServer, ExplanationsGrowFailWithTheirTextAndNeverSpinForever)
{
    signUp("ana@example.org");
    GenerationNotifier& tab = container.generationProvider(GenerationMode::explain);
    StateLog log(tab);
    run(tab.generateExplainStream("<Script name=\"Tidy\"/>"));
    std::vector<std::string> texts;
    // Turns each state into one short line. The dash marks a state without any explanation, which
    // an empty text would not show.
    for (const GenerationState& s : log.states) {
        texts.push_back((s.isLoading ? "loading:" : "done:") + s.explanation.value_or("-"));
    }
    // One state for the start, one for each chunk with the text so far, and one for the end. The
    // first has no text, so an earlier explanation would not linger while a new one loads.
    EXPECT_EQ(texts, (std::vector<std::string>{"loading:-", "loading:One ", "loading:One two.", "done:One two."}));
    EXPECT_EQ(tab.state().isValid, true);

    run(tab.generateExplainStream("<Script name=\"broken\"/>"));
    EXPECT_FALSE(tab.state().isLoading);
    // The chunks "Half " and "an " had arrived before the error, and they are joined with their
    // spaces unchanged.
    EXPECT_EQ(tab.state().explanation, "Half an ") << "the text so far stays with the error";
    EXPECT_EQ(tab.state().error, "The model stopped.");

    // Feedback without a stored generation: nothing sent, nothing changed.
    const GenerationState before = tab.state();
    run(tab.submitFeedback(std::nullopt, std::nullopt, std::nullopt, Feedback::good));
    EXPECT_EQ(tab.state(), before);

    // The local balance is enough to refuse an explanation, even though the server still has
    // credits for this user.
    container.profileNotifierProvider().updateCredits(0);
    run(tab.generateExplainStream("<Script/>"));
    EXPECT_EQ(tab.state().error, "No credits remaining. Purchase more to continue.");
}

TEST_F(StateAgainstServer, AnExpiredSessionSignsOutAndShowsWhy)
{
    signUp("ana@example.org");
    GenerationNotifier& tab = container.generationProvider(GenerationMode::generate);
    run(tab.generate("make it beep"));
    ASSERT_TRUE(tab.state().xml);

    // The server no longer accepts the token (as after its signing key changed): the next call answers 401.
    supabase::Session session = *client->currentSession();
    session.accessToken = "x" + session.accessToken;
    FileSecretStore store(secrets.filePath(QStringLiteral("1")));
    ASSERT_TRUE(run(store.write(client->storageKey(), session.toJson().dump())));
    run(client->restoreSession());
    run(tab.generate("make it beep"));
    // A single 401 is enough to end the session locally, and the message has to survive the
    // sign-out that it causes.
    EXPECT_FALSE(container.isAuthenticatedProvider());
    EXPECT_EQ(tab.state().error, "Your session has expired. Please sign in again.");
    EXPECT_EQ(tab.state().errorType, GenerationErrorType::authExpired);
    EXPECT_TRUE(tab.state().xml) << "kept, behind the sign-in screen, for the same user's return";
    EXPECT_FALSE(container.profileNotifierProvider().profile());

    // Someone else signs in: nothing of it is left.
    signUp("bo@example.org");
    EXPECT_FALSE(tab.state().xml);
    EXPECT_FALSE(tab.state().error);
}

TEST_F(StateAgainstServer, TheBalanceMovesLiveWhenAnotherClientSpends)
{
    signUp("ana@example.org");
    ProfileNotifier& profile = container.profileNotifierProvider();
    // Joining the channel takes a moment, and a change made before it is complete might never be
    // delivered. Without this wait the test could fail by chance.
    ASSERT_TRUE(waitUntil([&] { return container.realtimeClient().isJoined(ProfileNotifier::kChannel); }));
    const long long before = profile.profile()->credits;

    // The command line, signed in as the same user, spends a credit: only the realtime event can tell this window.
    auto cli = newClient();
    run(cli->signInWithPassword("ana@example.org", "S3cret-pass"));
    // This service runs on the second client and has no link to the container, so no local code
    // can lower the balance shown here.
    GeneratorService other(*cli, false);
    ASSERT_TRUE(run(other.generate("make it beep",
                                   std::nullopt,
                                   GenerationMode::generate,
                                   OutputFormat::steps,
                                   std::nullopt,
                                   std::nullopt))
                    .success);
    EXPECT_TRUE(waitUntil([&] { return profile.profile()->credits == before - 1; }));

    // Signing out ends the subscription; the profile becomes absent.
    run(client->signOut());
    // An absent profile is data with an empty value, which differs from still loading. Both parts
    // are checked so that a passing loading state does not count as signed out.
    EXPECT_TRUE(waitUntil([&] { return profile.state().hasData() && !profile.profile(); }));
    EXPECT_FALSE(container.realtimeClient().isJoined(ProfileNotifier::kChannel));
}

TEST_F(StateAgainstServer, TheInterfaceLanguageReachesTheProfile)
{
    // The language is chosen while nobody is signed in, so there is no profile to write to yet. It
    // has to be stored once the user is known.
    container.localeProvider().setLocale("es");
    signUp("ana@example.org");
    // A separate client reads the row, so the check sees what the server stored and not a value
    // held by the container.
    auto reader = newClient();
    run(reader->signInWithPassword("ana@example.org", "S3cret-pass"));
    const auto localeOnServer = [&] {
        return run(reader->from("profiles").select("locale").single().execute()).value("locale", "");
    };
    // Storing the language happens in the background, so the row is queried again on each pass
    // until it agrees.
    EXPECT_TRUE(waitUntil([&] { return localeOnServer() == "es"; }));
    container.localeProvider().setLocale("en");
    EXPECT_TRUE(waitUntil([&] { return localeOnServer() == "en"; })) << "switching back is stored too";
}

TEST_F(StateAgainstServer, HistoryShowsTheNewestHundredAndTheirRatings)
{
    signUp("ana@example.org");
    HistoryNotifier& history = container.historyNotifierProvider();
    GeneratorService service(*client, false);
    // More rows than the list shows, created in order. The newest hundred of 0 to 149 are 149 down
    // to 50, which fixes both ends of the expected list.
    for (int i = 0; i < 150; ++i) {
        run(service.generate("beep " + std::to_string(i),
                             std::nullopt,
                             GenerationMode::generate,
                             OutputFormat::steps,
                             std::nullopt,
                             std::nullopt));
    }
    // Generations made straight through the service do not pass through a tab, so the list is
    // asked to reload explicitly.
    run(history.refresh());
    ASSERT_TRUE(history.state().hasData()) << history.state().error;
    const std::vector<Generation>& rows = *history.state().value;
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().prompt, "beep 149");
    EXPECT_EQ(rows.back().prompt, "beep 50");

    // The log starts after the reload, so its first state belongs to the rating: the list goes
    // through loading and comes back with the feedback in place.
    StateLog log(history);
    ASSERT_TRUE(run(history.submitFeedback(rows.front().id, Feedback::bad)).ok());
    ASSERT_FALSE(log.states.empty());
    EXPECT_TRUE(log.states.front().isLoading());
    EXPECT_EQ(history.state().value->front().feedback, Feedback::bad);

    // A generation from a tab refreshes the list by itself.
    run(container.generationProvider(GenerationMode::generate).generate("one more beep"));
    EXPECT_TRUE(waitUntil(
        [&] { return history.state().hasData() && history.state().value->front().prompt == "one more beep"; }));
}

// Reads an export and decodes its bytes to text. A file that cannot be opened gives an empty
// string, which the caller takes as the sign to skip the test.
std::string corpusFile(const char* relative)
{
    QFile file(QStringLiteral(STEPWRIGHT_CORPUS_DIR "/") + QString::fromLatin1(relative));
    return file.open(QIODevice::ReadOnly) ? decodeExportBytes(file.readAll().toStdString()) : std::string();
}

TEST_F(StateAgainstServer, ProjectsImportRefuseDeleteAndFollowTheUser)
{
    const std::string saxml = corpusFile("saxml/Blue-Kachina__fm-doc-saxml__EverythingBagel.xml");
    const std::string ddr = corpusFile("ddr/dansmith65__FileMaker-Path__Summary.xml");
    if (saxml.empty() || ddr.empty()) {
        GTEST_SKIP() << "the corpus is not beside the checkout";
    }
    ProjectListNotifier& projects = container.projectListProvider();
    SelectedProjectId& selection = container.selectedProjectIdProvider();
    EXPECT_EQ(run(projects.uploadDdr(saxml, "Nobody's")).error, "Not authenticated");

    signUp("ana@example.org");
    ASSERT_TRUE(waitUntil([&] { return projects.state().hasData(); }));
    // rfind with position 0 matches only at the start, so 0 means the message begins with this
    // text. If there were no error, value_or would give an empty string and the check would fail.
    EXPECT_EQ(run(projects.uploadDdr(ddr, "Report")).error.value_or("").rfind("DDR format is no longer supported", 0),
              0u)
        << "a Design Report is refused with the parser's message";

    // Ids are kept in order of creation while the list shows the newest first, so ids[0] is the
    // project at the back of the list.
    std::vector<std::string> ids;
    for (const char* name : {"First", "Second", "Third"}) {
        const UploadResult r = run(projects.uploadDdr(saxml, name));
        ASSERT_TRUE(r.project) << r.error.value_or("");
        EXPECT_EQ(selection.value(), r.project->id) << "a new project is selected";
        EXPECT_EQ(projects.state().value->front().name, name) << "newest first";
        EXPECT_FALSE(r.project->tables.empty());
        ids.push_back(r.project->id);
    }
    QSignalSpy progress(&projects, &ProjectListNotifier::importProgress);
    EXPECT_EQ(run(projects.uploadDdr(saxml, "Fourth")).error, "Maximum 3 projects allowed.");
    // The limit is checked before any work, so a full list does not cost the user a long import
    // that is then refused.
    EXPECT_EQ(progress.count(), 0) << "refused before parsing";

    ASSERT_TRUE(run(projects.renameProject(ids[0], "First, renamed")).ok());
    // Renaming does not move a project: the oldest stays last.
    EXPECT_EQ(projects.state().value->back().name, "First, renamed");
    const UploadResult refreshed = run(projects.refreshProject(ids[0], saxml));
    ASSERT_TRUE(refreshed.project) << refreshed.error.value_or("");
    // A refresh reads the export again into the same project, so the id and the user's chosen name
    // must both survive it.
    EXPECT_EQ(refreshed.project->id, ids[0]);
    EXPECT_EQ(refreshed.project->name, "First, renamed");

    ASSERT_TRUE(run(projects.deleteProject(ids[0])).ok());
    // The last upload, ids[2], is the selected one. Deleting it next clears the selection instead
    // of moving it to the remaining ids[1].
    EXPECT_EQ(selection.value(), ids[2]) << "deleting another project keeps the selection";
    ASSERT_TRUE(run(projects.deleteProject(ids[2])).ok());
    EXPECT_EQ(selection.value(), std::nullopt) << "deleting the selected project clears it";
    EXPECT_EQ(projects.state().value->size(), 1u);
    // Selects the one project left, so that there is something of Ana's that could be carried over
    // to the next user.
    selection.set(ids[1]);

    // Ana signs out, Bea signs in: nothing of Ana's is shown or sent.
    run(container.generationProvider(GenerationMode::generate).generate("make it beep"));
    // Asking for the history here makes sure its holder exists while Ana is signed in. Otherwise
    // it might first be made for Bea and would prove nothing.
    container.historyNotifierProvider();
    run(client->signOut());
    EXPECT_TRUE(waitUntil([&] { return projects.state().hasData() && projects.state().value->empty(); }));
    EXPECT_EQ(selection.value(), ids[1]) << "signing out alone keeps the selection";
    signUp("bea@example.org");
    // Checked without waiting: by the time the new profile has arrived, the old selection must
    // already be gone.
    EXPECT_EQ(selection.value(), std::nullopt) << "another user never sends Ana's project";
    // Both lists must have loaded before they are compared, since value is only read once there is
    // data.
    EXPECT_TRUE(
        waitUntil([&] { return projects.state().hasData() && container.historyNotifierProvider().state().hasData(); }));
    EXPECT_TRUE(projects.state().value->empty());
    EXPECT_TRUE(container.historyNotifierProvider().state().value->empty());
    EXPECT_FALSE(container.generationProvider(GenerationMode::generate).state().xml);
}

TEST(LocaleNotifierTest, ChoosesTheStoredTheSystemOrEnglish)
{
    IsolatedSettings settings;

    // A null stored value means the user has not chosen. A stored language beats the system's, so
    // "es" wins over "en_US". Otherwise the region is ignored, "es_MX" giving "es", and an
    // unsupported language such as "de_DE" gives English.
    const struct
    {
        const char* stored;
        const char* system;
        const char* code;
        bool chosen;
    } cases[] = {
        {nullptr, "de_DE", "en", false},
        {nullptr, "es_MX", "es", false},
        {"es", "en_US", "es", true},
        {nullptr, "en_GB", "en", false},
    };

    for (const auto& c : cases) {
        // Empties the preferences so that a language stored by one case cannot decide the next.
        QSettings().clear();
        if (c.stored != nullptr) {
            QSettings().setValue(QStringLiteral("locale"), QString::fromLatin1(c.stored));
        }
        LocaleNotifier locale(QString::fromLatin1(c.system));
        EXPECT_EQ(locale.code(), c.code) << c.system;
        EXPECT_EQ(locale.isUserChosen(), c.chosen) << c.system;
        // This can differ from code(): with the system at "es_MX" and no choice made, the
        // interface is Spanish but this still gives "en".
        EXPECT_EQ(locale.chosenOrEnglish(), c.chosen ? c.code : "en") << c.system;
        EXPECT_EQ(QSettings().contains(QStringLiteral("locale")), c.chosen) << "nothing stored until the user chooses";
    }
    LocaleNotifier locale(QStringLiteral("de_DE"));
    QSignalSpy changes(&locale, &LocaleNotifier::stateChanged);
    locale.setLocale("es");
    locale.setLocale("fr");
    // "fr" is not supported and is ignored, so only the change from "en" to "es" is signalled.
    EXPECT_EQ(changes.count(), 1);
    // A new notifier stands in for the next start. The stored "es" has to win over the German
    // system language, and the rejected "fr" must not have overwritten it.
    EXPECT_EQ(LocaleNotifier(QStringLiteral("de_DE")).code(), "es") << "kept for the next start";
}

} // namespace
} // namespace sw
