// The product from the command line, on the application's own services and state holders: account, generate,
// improve, explain, projects, history, feedback.
#include "cli/product.h"

#include "app/config/supabase_config.h"
#include "app/providers/generation_notifier.h"
#include "app/providers/history_notifier.h"
#include "app/providers/profile_notifier.h"
#include "app/providers/project_list_notifier.h"
#include "app/providers/provider_container.h"
#include "app/providers/selected_project_id.h"
#include "app/services/account_service.h"
#include "app/services/auth_service.h"
#include "app/services/generator_service.h"
#include "app/services/private_file.h"
#include "cli/clipboard_commands.h"
#include "cli/input.h"
#include "cli/progress_line.h"
#include "core/text/credit_estimate.h"
#include "core/text/export_decoding.h"
#include "supabase/coroutine_run.h"
#include "supabase/supabase_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <iostream>

#if !defined(_WIN32)
#include <termios.h>
#include <unistd.h>
#endif

namespace sw::cli {

namespace {

using Json = nlohmann::ordered_json;

// Kept apart from the command texts because every usage message here ends with it.
constexpr std::string_view kServerOption =
    "Options: --server-env FILE  the backend's SUPABASE_URL and SUPABASE_ANON_KEY (also STEPWRIGHT_ENV_FILE)\n";

constexpr std::string_view kAccountHelp = R"(Usage: stepwright-cli account signup EMAIL
       stepwright-cli account login EMAIL
       stepwright-cli account logout
       stepwright-cli account whoami
       stepwright-cli account export FILE
       stepwright-cli account delete --yes

The password is read from the terminal without echo, or from standard input when that is not a terminal.
The session is kept where the application keeps its own, so the two share a sign-in.
'whoami' prints {"email": ..., "credits": ..., "plan": ...} and exits 1 when nobody is signed in.
'export' writes all the account's data as JSON to FILE (replaced whole, never left half written).
'delete' deletes the account and all its data; --yes is required.
)";

// One text serves generate, improve and explain, since generation() handles all three.
constexpr std::string_view kGenerateHelp =
    R"(Usage: stepwright-cli generate [--format steps|scripts|customFunction] [--project ID] [--copy] PROMPT
       stepwright-cli improve [--project ID] FILE PROMPT
       stepwright-cli explain [--project ID] FILE

'generate' and 'improve' print the FileMaker clipboard XML of the answer; 'explain' prints the explanation as it
arrives. --project sends the project's schema with the request ('projects list' shows the ids); --copy also puts
the XML on the clipboard for FileMaker ('copy --help' says how). A failure prints
its message on standard error and exits 1; XML that failed validation is printed with its problems on standard
error, exit 1.
)";

constexpr std::string_view kProjectsHelp = R"(Usage: stepwright-cli projects list
       stepwright-cli projects import FILE --name NAME
       stepwright-cli projects delete ID

'list' prints the projects as a JSON array, newest first: {"id", "name", "table_count", "field_count",
"created_at"}. 'import' reads a FileMaker "Save a Copy as XML" export (UTF-16 or UTF-8; FILE or - for standard
input) and stores its schema as a new project (three at most), printing its id; progress goes to standard error.
)";

constexpr std::string_view kHistoryHelp = R"(Usage: stepwright-cli history [--limit N]

Prints the newest stored generations (at most 100, or N) as a JSON array of the stored rows: "id", "user_id",
"prompt", "type", "output_xml", "output_json", "tokens_used", "success", "feedback", "feedback_category",
"corrected_xml", "feedback_notes", "created_at".
)";

constexpr std::string_view kFeedbackHelp =
    R"(Usage: stepwright-cli feedback GENERATION_ID good|bad [--category C] [--notes TEXT] [--corrected FILE]

Rates a stored generation ('history' shows the ids). C is empty_steps, invalid_xml, wrong_logic, incomplete or
other; --corrected sends the XML in FILE as the corrected result. Prints the balance when the rating earned credits.
)";

/// Imports larger than this show their progress.
constexpr std::size_t kProgressBytes = std::size_t{8} * 1024 * 1024;

// One set of options serves all the commands; each body reads the fields it uses. An empty
// optional means the option was not given, which is different from an option given with an empty
// value.
struct Options
{
    std::vector<std::string> positional;
    std::optional<std::string> format;
    std::optional<std::string> project;
    std::optional<std::string> name;
    std::optional<std::string> limit;
    std::optional<std::string> category;
    std::optional<std::string> notes;
    std::optional<std::string> corrected;
    bool yes = false;
    bool copy = false;
    bool help = false;
};

// A wrong command line, thrown by parse and by the command bodies. It does not derive from
// std::exception, so withOptions catches it separately and turns it into exit status 2.
struct UsageError
{
    std::string message;
};

// Walks the arguments once, so options and positional arguments may be mixed in any order, and a
// repeated option keeps its last value. Nothing is checked here beyond the option's name and the
// presence of its value; the bodies check what the values mean.
Options parse(const std::vector<std::string>& args)
{
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as it is and moves i past it, so the loop does not see it again:
        // in "--name --copy" the name is "--copy". An option standing last has no value and
        // throws.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                throw UsageError{a + " needs a value"};
            }
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--format") {
            o.format = value();
        } else if (a == "--project") {
            o.project = value();
        } else if (a == "--name") {
            o.name = value();
        } else if (a == "--limit") {
            o.limit = value();
        } else if (a == "--category") {
            o.category = value();
        } else if (a == "--notes") {
            o.notes = value();
        } else if (a == "--corrected") {
            o.corrected = value();
        } else if (a == "--copy") {
            o.copy = true;
        } else if (a == "--yes") {
            o.yes = true;
        } else if (a == "--server-env") {
            // Takes effect during parsing, through the environment, because Backend loads its
            // configuration later, in its constructor.
            qputenv("STEPWRIGHT_ENV_FILE", QByteArray::fromStdString(value()));
        } else if (a == "-") {
            // A lone dash is a positional argument: readInput takes it for standard input.
            o.positional.push_back(a);
        } else if (a.size() > 1 && a[0] == '-') {
            // A mistyped option stops the command here instead of being sent as a prompt or opened
            // as a file. "--format=steps" is refused too, since a value is a separate argument.
            throw UsageError{"unknown option '" + a + "'"};
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

/// A password from the terminal without echo, or a line of standard input.
std::string readPassword(std::istream& in, std::ostream& err)
{
    std::string password;
#if !defined(_WIN32)
    // Echo is a property of the terminal on descriptor 0, so it is touched only when the stream
    // really is std::cin; a stream supplied by a caller is read as plain text below.
    if (&in == &std::cin && isatty(0)) {
        // The prompt goes to standard error, which leaves standard output with the command's
        // result alone.
        err << "Password: " << std::flush;
        termios old{};
        tcgetattr(0, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(0, TCSANOW, &quiet);
        std::getline(in, password);
        tcsetattr(0, TCSANOW, &old);
        // The user's Enter was not echoed either, so the line is ended here.
        err << "\n";
        return password;
    }
#endif
    std::getline(in, password);
    // Piped text with CRLF line ends leaves a carriage return after getline, which would otherwise
    // become part of the password.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return password;
}

/// What the command line shares with the application: the backend chosen by the environment file, the session
/// store, and the state container with its holders.
struct Backend
{
    // The order matters: the client is built from the configuration loaded just before it, and the
    // stored session is restored before the container and its holders come into being.
    Backend()
    {
        SupabaseConfig::loadAtStart(QStringLiteral(":/.env"));
        client = std::make_unique<supabase::SupabaseClient>(
            SupabaseConfig::url(), SupabaseConfig::anonKey(), SupabaseConfig::sessionStore());
        runToEnd(client->restoreSession());
        container = std::make_unique<ProviderContainer>(*client);
    }

    ~Backend()
    {
        // The program ends next: a credential store that answers slowly still gets the latest session.
        runToEnd(client->whenSessionKept());
    }

    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    /// The signed-in user's session, refreshed; nullopt (and the reason on `err`) when nobody is signed in.
    std::optional<supabase::Session> signedIn(std::ostream& err)
    {
        // An absent session is an ordinary result here: the message is already printed, so callers
        // just return 1.
        std::optional<supabase::Session> session = runToEnd(client->freshSession());
        if (!session) {
            err << "stepwright-cli: nobody is signed in (stepwright-cli account login EMAIL)\n";
        }
        return session;
    }

    // The container is built on a reference to the client. Members are destroyed in reverse order,
    // so declaring the client first keeps it alive until the container is gone.
    std::unique_ptr<supabase::SupabaseClient> client;
    std::unique_ptr<ProviderContainer> container;
};

/// Runs the event loop until the holder's state has settled (not loading).
template <typename Holder>
void settle(Holder& holder)
{
    // The state is tested again after each wake-up, because a change can leave it still loading. A
    // holder that has already settled returns at once without running an event loop. The
    // connection ends with the local loop object, so none pile up on the holder.
    while (holder.state().isLoading()) {
        QEventLoop loop;
        QObject::connect(&holder, &Holder::stateChanged, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

/// The profile of the signed-in user, loaded; the holder's error is thrown as the backend's.
Profile loadedProfile(Backend& backend)
{
    // Waits for the holder, then gives a copy of the profile. A load that ended without an error
    // but also without a profile counts as a failure too, so callers never have to test for a
    // missing one.
    ProfileNotifier& holder = backend.container->profileNotifierProvider();
    settle(holder);
    if (holder.state().hasError()) {
        throw supabase::SupabaseError(0, "profile", holder.state().error);
    }
    const std::optional<Profile> profile = holder.profile();
    if (!profile) {
        throw supabase::SupabaseError(0, "profile", "Profile not found");
    }
    return *profile;
}

// Prints the reason that writePrivateFile gives through `why`, so a caller only has to turn false
// into its exit status.
bool writeWhole(const std::string& path, const std::string& text, std::ostream& err)
{
    QString why;
    if (!writePrivateFile(QString::fromStdString(path), QByteArray::fromStdString(text), &why)) {
        err << "stepwright-cli: cannot write " << path << ": " << why.toStdString() << "\n";
        return false;
    }
    return true;
}

/// Whether an account request succeeded; when not, its error is said on `err`.
template <typename T>
bool succeeded(const supabase::Result<T>& result, std::ostream& err)
{
    if (!result.ok()) {
        err << "stepwright-cli: " << forTerminal(result.error().what()) << "\n";
    }
    return result.ok();
}

// Runs one account verb. The session check in the middle divides the function: signup, login and
// logout come before it and work with nobody signed in, while whoami, export and delete come after
// it and rely on a session. Each branch also checks the number of positional arguments, which is
// what makes its indexing valid.
int account(const Options& o, std::istream& in, std::ostream& out, std::ostream& err)
{
    if (o.help || o.positional.empty()) {
        (o.help ? out : err) << kAccountHelp << kServerOption;
        return o.help ? 0 : 2;
    }
    const std::string& verb = o.positional[0];
    Backend backend;
    AuthService& auth = backend.container->authServiceProvider();
    AccountService& account = backend.container->accountServiceProvider();
    if ((verb == "signup" || verb == "login") && o.positional.size() == 2) {
        const std::string email = o.positional[1];
        const std::string password = readPassword(in, err);
        if (verb == "login") {
            if (!succeeded(runToEnd(auth.signInWithEmail(email, password)), err)) {
                return 1;
            }
            out << "Signed in as " << email << "\n";
            return 0;
        }
        // The moment of acceptance is taken from this machine's clock, in UTC with milliseconds,
        // and travels with the sign-up request.
        const std::string accepted = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        const supabase::Result<Json> answer =
            runToEnd(auth.signUpWithEmail(email, password, {{"terms_accepted_at", accepted}}));
        if (!succeeded(answer, err)) {
            return 1;
        }
        // An access token in the answer means that a session was opened at once; without one the
        // address still has to be confirmed, and the user is not signed in yet.
        out << (answer.value().contains("access_token")
                    ? "Signed up and signed in as " + email
                    : "Signed up: confirm the address " + email + " with the mailed link")
            << "\n";
        return 0;
    }
    if (verb == "logout" && o.positional.size() == 1) {
        if (!succeeded(runToEnd(account.signOut()), err)) {
            return 1;
        }
        out << "Signed out\n";
        return 0;
    }
    // Everything below acts on the signed-in user's data.
    const std::optional<supabase::Session> session = backend.signedIn(err);
    if (!session) {
        return 1;
    }
    if (verb == "whoami" && o.positional.size() == 1) {
        const Profile profile = loadedProfile(backend);
        // The profile's address may be missing, in which case the session's is shown. Json is the
        // ordered variant, so the keys are printed in the order the help gives.
        const Json who = {{"email", profile.email.value_or(session->email())},
                          {"credits", profile.credits},
                          {"plan", std::string(toString(profile.plan))}};
        out << who.dump() << "\n";
        return 0;
    }
    if (verb == "export" && o.positional.size() == 2) {
        const supabase::Result<Json> data = runToEnd(account.exportData());
        if (!succeeded(data, err)) {
            return 1;
        }
        // The replace handler puts U+FFFD in place of invalid UTF-8; the default one would throw
        // and lose the whole export over a single bad byte.
        if (!writeWhole(
                o.positional[1], data.value().dump(2, ' ', false, Json::error_handler_t::replace) + "\n", err)) {
            return 1;
        }
        out << "Exported to " << o.positional[1] << "\n";
        return 0;
    }
    if (verb == "delete" && o.positional.size() == 1) {
        // Checked before the request is made, so without --yes nothing is deleted and the command
        // ends with status 2.
        if (!o.yes) {
            throw UsageError{"'account delete' deletes the account and all its data: add --yes to do it"};
        }
        if (!succeeded(runToEnd(account.deleteAccount()), err)) {
            return 1;
        }
        out << "Account deleted\n";
        return 0;
    }
    throw UsageError{"unknown account command '" + verb + "'"};
}

/// The sentence for a failed generation, as the workspace words it; a server's own text is escaped for the terminal.
std::string failureText(const GenerationState& state)
{
    // A generation can end without any error set, for example when report() finds XML that is not
    // valid; the general message then stands in.
    if (!state.error && !state.errorType) {
        return GenerationError::messageOf(GenerationErrorType::unknown);
    }
    return forTerminal(localizedGenerationError(state.error, state.errorType).toStdString());
}

/// Prints what a holder's generation ended with; the exit status.
int report(const GenerationState& state, std::ostream& out, std::ostream& err)
{
    // The XML is printed before the verdict, so an answer that failed validation still reaches
    // standard output while its problems go to standard error.
    if (state.xml) {
        out << *state.xml << "\n";
    }
    for (const Finding& finding : state.findings) {
        err << "stepwright-cli: note: " << finding.message << (finding.where.empty() ? "" : " (" + finding.where + ")")
            << "\n";
    }
    // Success needs both no error and isValid being true; having XML is not enough.
    if (state.error || state.isValid != true) {
        err << "stepwright-cli: " << failureText(state) << "\n";
        return 1;
    }
    return 0;
}

// Serves generate, improve and explain, told apart by the command's name. Arguments, format and
// input file are dealt with first, so a mistake in them ends the command before the backend is
// contacted. Then explain streams its text as it arrives, while the other two wait for the
// complete answer and hand it to report().
int generation(const std::string& command, const Options& o, std::istream& in, std::ostream& out, std::ostream& err)
{
    // improve takes FILE and PROMPT, the others a single argument. A prompt of several words must
    // therefore be quoted: generate with two loose words prints the usage and exits with 2.
    const std::size_t wanted = command == "improve" ? 2 : 1;
    if (o.help || o.positional.size() != wanted) {
        (o.help ? out : err) << kGenerateHelp << kServerOption;
        return o.help ? 0 : 2;
    }
    OutputFormat format = OutputFormat::steps;
    if (o.format) {
        if (*o.format == "scripts") {
            format = OutputFormat::scripts;
        } else if (*o.format == "customFunction") {
            format = OutputFormat::customFunction;
        } else if (*o.format != "steps") {
            throw UsageError{"--format is steps, scripts or customFunction"};
        }
    }
    // Stays empty for generate, which has no FILE; the estimate below relies on that to tell
    // generate from improve.
    std::optional<std::string> script;
    if (command != "generate") {
        script = readInput(o.positional[0], in, err);
        if (!script) {
            return 1;
        }
    }
    Backend backend;
    if (!backend.signedIn(err)) {
        return 1;
    }
    loadedProfile(backend); // the holder checks the balance against it
    // Set before a generation starts; without --project this passes an empty value.
    backend.container->selectedProjectIdProvider().set(o.project);
    if (command == "explain") {
        GenerationNotifier& tab = backend.container->generationProvider(GenerationMode::explain);
        // Counts the bytes already written. The state holds the whole explanation so far, not the
        // newest piece, so each change prints only the tail: after "Sets a" (6 bytes), "Sets a
        // field" prints " field".
        std::size_t printed = 0;
        QObject::connect(&tab, &GenerationNotifier::stateChanged, &tab, [&] {
            // value_or gives a temporary here, and binding it to a const reference keeps it alive
            // until the lambda ends.
            const std::string& text = tab.state().explanation.value_or(std::string());
            if (text.size() > printed) {
                out << forTerminal(std::string_view(text).substr(printed)) << std::flush;
                printed = text.size();
            }
        });
        runToEnd(tab.generateExplainStream(*script));
        // Ends the line even when the stream broke off, so that a message on the same terminal
        // does not run on from the partial text.
        out << "\n";
        if (tab.state().error) {
            err << "stepwright-cli: " << failureText(tab.state()) << "\n";
            return 1;
        }
        return 0;
    }
    const GenerationMode mode = command == "generate" ? GenerationMode::generate : GenerationMode::improve;
    GenerationNotifier& tab = backend.container->generationProvider(mode);
    // Only improve has a script at this point, so its cost is worked out from that text; generate
    // passes no estimate.
    const std::optional<long long> estimate =
        script ? std::optional<long long>(generationCost("improve", *script)) : std::nullopt;
    // The prompt is the last positional argument for both commands: the only one of generate, the
    // second of improve.
    runToEnd(tab.generate(o.positional.back(), estimate, format, script));
    const int status = report(tab.state(), out, err);
    // Only an answer that passed report() is copied. The XML has been printed by then, so a failed
    // copy changes the exit status but loses no output.
    if (status == 0 && o.copy && tab.state().xml) {
        // Indexed by the value of OutputFormat, so this order must match the enumerators: steps,
        // scripts, customFunction. The strings are the format names that copyForFileMaker accepts.
        const char* kinds[] = {"steps", "scripts", "customFunction"};
        const int copied = copyForFileMaker(*tab.state().xml, kinds[static_cast<int>(format)], err);
        if (copied == 0) {
            err << "stepwright-cli: copied for FileMaker\n";
        }
        return copied;
    }
    return status;
}

// Runs one projects verb. What can be checked locally comes first: the verb with its argument
// count, the name, and the file to import. The backend is opened only after that.
int projects(const Options& o, std::istream& in, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    const std::string verb = o.positional.empty() ? std::string() : o.positional[0];
    // Ties each verb to its exact argument count, so later code may read positional[1] for import
    // and delete without testing again.
    const bool known = (verb == "list" && o.positional.size() == 1) || (verb == "import" && o.positional.size() == 2)
                       || (verb == "delete" && o.positional.size() == 2);
    if (o.help || !known) {
        (o.help ? out : err) << kProjectsHelp << kServerOption;
        return o.help ? 0 : 2;
    }
    // Checked before the export is read, which can be a long job for a large file.
    if (verb == "import" && (!o.name || o.name->empty())) {
        throw UsageError{"'projects import' needs --name NAME"};
    }
    std::optional<std::string> bytes;
    if (verb == "import") {
        bytes = readInput(o.positional[1], in, err);
        if (!bytes) {
            return 1;
        }
    }
    Backend backend;
    if (!backend.signedIn(err)) {
        return 1;
    }
    ProjectListNotifier& list = backend.container->projectListProvider();
    // The list's own loading is allowed to finish before any verb uses the holder, delete and
    // import included.
    settle(list);
    if (verb == "list") {
        if (list.state().hasError()) {
            err << "stepwright-cli: " << list.state().error << "\n";
            return 1;
        }
        Json rows = Json::array();
        for (const UserProject& p : *list.state().value) {
            // Counts that are not known are written as null, so every row has the same five keys.
            rows.push_back({{"id", p.id},
                            {"name", p.name},
                            {"table_count", p.tableCount ? Json(*p.tableCount) : Json(nullptr)},
                            {"field_count", p.fieldCount ? Json(*p.fieldCount) : Json(nullptr)},
                            {"created_at", formatIsoDateTime(p.createdAt)}});
        }
        out << rows.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
        return 0;
    }
    if (verb == "delete") {
        if (!succeeded(runToEnd(list.deleteProject(o.positional[1])), err)) {
            return 1;
        }
        out << "Deleted " << o.positional[1] << "\n";
        return 0;
    }
    // The second argument is true for an input of at least 8 MiB (8388608 bytes), or for any size
    // when standard error is a terminal.
    ProgressLine line(err, bytes->size() >= kProgressBytes || errIsTerminal, errIsTerminal);
    // Connected before the upload starts, so its first progress report is not missed.
    QObject::connect(&list, &ProjectListNotifier::importProgress, &list, [&line](ParsePhase phase, double fraction) {
        line.show(phaseLabel(phase), fraction);
    });
    // An input may be up to 512 MiB, so the bytes are moved into the decoder, and the text into
    // the upload, instead of being copied.
    std::string text = decodeExportBytes(std::move(*bytes));
    // The optional still holds a moved-from string; resetting it gives up whatever storage that
    // string kept before the long import begins.
    bytes.reset();
    std::string name = *o.name;
    // Removes trailing white space only, so "Sales  " is stored as "Sales". The cast is required
    // because std::isspace is undefined for negative values, which bytes of a UTF-8 name can be
    // where char is signed.
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) {
        name.pop_back();
    }
    const UploadResult result = runToEnd(list.uploadDdr(std::move(text), std::move(name)));
    // Closes the progress display before anything else is printed.
    line.finish();
    if (result.error) {
        err << "stepwright-cli: " << *result.error << "\n";
        return 1;
    }
    // Only the id goes to standard output, so a shell script can capture it and pass it to
    // --project.
    out << result.project->id << "\n";
    return 0;
}

// Loads the stored generations through the history holder and prints the first of them, up to the
// limit, as JSON.
int history(const Options& o, std::ostream& out, std::ostream& err)
{
    if (o.help || !o.positional.empty()) {
        (o.help ? out : err) << kHistoryHelp << kServerOption;
        return o.help ? 0 : 2;
    }
    std::size_t limit = static_cast<std::size_t>(HistoryNotifier::kLimit);
    if (o.limit) {
        const std::string& text = *o.limit;
        // Digits only, six at most: std::stoul would accept a sign or leading blanks, and a longer
        // number could overflow and throw. "-1" and "1e3" are both refused.
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
            throw UsageError{"--limit is a whole number"};
        }
        // The option can lower the limit but not raise it: 5 gives five rows, and a number above
        // kLimit gives kLimit.
        limit = std::min<std::size_t>(limit, std::stoul(text));
    }
    Backend backend;
    if (!backend.signedIn(err)) {
        return 1;
    }
    HistoryNotifier& holder = backend.container->historyNotifierProvider();
    settle(holder);
    if (holder.state().hasError()) {
        err << "stepwright-cli: " << holder.state().error << "\n";
        return 1;
    }
    Json rows = Json::array();
    for (const Generation& g : *holder.state().value) {
        // Tested before a row is added, so a limit of 0 prints an empty array.
        if (rows.size() == limit) {
            break;
        }
        rows.push_back(g.toJson());
    }
    // dump escapes control characters below 0x20 by itself but leaves others, such as U+009B, as
    // they are, so the stored text still goes through forTerminal.
    out << forTerminal(rows.dump(2, ' ', false, Json::error_handler_t::replace)) << "\n";
    return 0;
}

// Fills in the whole request first, so a wrong rating or category, or an unreadable file, ends the
// command before anything is sent.
int feedback(const Options& o, std::istream& in, std::ostream& out, std::ostream& err)
{
    if (o.help || o.positional.size() != 2) {
        (o.help ? out : err) << kFeedbackHelp << kServerOption;
        return o.help ? 0 : 2;
    }
    FeedbackRequest request;
    request.generationId = o.positional[0];
    const std::optional<Feedback> verdict = feedbackFromName(o.positional[1]);
    if (!verdict) {
        throw UsageError{"the rating is good or bad"};
    }
    request.feedback = *verdict;
    if (o.category) {
        // An unknown name gives an empty result, which must be refused here: passed on, it would
        // look the same as no category at all.
        request.category = feedbackCategoryFromWire(*o.category);
        if (!request.category) {
            throw UsageError{"--category is empty_steps, invalid_xml, wrong_logic, incomplete or other"};
        }
    }
    request.notes = o.notes;
    if (o.corrected) {
        // A lone dash as the value of --corrected reads the XML from standard input.
        request.correctedXml = readInput(*o.corrected, in, err);
        if (!request.correctedXml) {
            return 1;
        }
    }
    Backend backend;
    if (!backend.signedIn(err)) {
        return 1;
    }
    const std::optional<long long> credits = runToEnd(sendFeedback(*backend.client, std::move(request)));
    // The balance is added only when the answer carries one, as in "Feedback sent, 12 credits
    // now".
    out << "Feedback sent" << (credits ? ", " + std::to_string(*credits) + " credits now" : std::string()) << "\n";
    return 0;
}

} // namespace

namespace {

/// Runs a product command with the application object the network needs (made here when a test has none) and its
/// options read; a usage error exits with 2, anything else that escapes with 1.
int withOptions(const CommandCall& call, int (*body)(const CommandCall& call, const Options& options))
{
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
    // static, and the array ends with a null pointer as main's does.
    static int argc = 1;
    static char name[] = "stepwright-cli";
    static char* argv[] = {name, nullptr};
    // Declared outside the try block so that it outlives the body: the Backend made there still
    // runs an event loop in its destructor.
    std::unique_ptr<QCoreApplication> app;
    // Qt allows one application object at a time, so an existing one is used as it is.
    if (QCoreApplication::instance() == nullptr) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    try {
        // parse runs inside the try block, so its usage errors are reported in the same way as
        // those of the body.
        return body(call, parse(call.args));
    } catch (const UsageError& usage) {
        call.err << "stepwright-cli " << call.command << ": " << usage.message << "\n";
        return 2;
    } catch (const std::exception& e) {
        call.err << "stepwright-cli: " << e.what() << "\n";
        return 1;
    }
}

// Shared by three table entries. The lambda must capture nothing to convert to a plain function
// pointer, so the command's name reaches generation() through the call.
int runGeneration(const CommandCall& call)
{
    return withOptions(call, [](const CommandCall& c, const Options& o) {
        return generation(std::string(c.command), o, c.in, c.out, c.err);
    });
}

// The order here is the order of the lines that commandLines prints. The entries hold plain
// function pointers, so their lambdas cannot capture, and everything a command needs comes in its
// CommandCall.
constexpr Command kProductCommands[] = {
    {"account",
     "Sign up, sign in, sign out, show, export or delete the account (see 'account --help')",
     [](const CommandCall& call) {
         return withOptions(call,
                            [](const CommandCall& c, const Options& o) { return account(o, c.in, c.out, c.err); });
     }},
    {"generate", "Generate FileMaker steps, scripts or custom functions from a prompt", runGeneration},
    {"improve", "Improve a script copied out of FileMaker, as a prompt asks", runGeneration},
    {"explain", "Explain a script copied out of FileMaker, as it streams", runGeneration},
    {"projects",
     "List, import and delete the projects (imported solutions) sent with requests",
     [](const CommandCall& call) {
         return withOptions(call, [](const CommandCall& c, const Options& o) {
             return projects(o, c.in, c.out, c.err, c.errIsTerminal);
         });
     }},
    {"history",
     "The stored generations, newest first",
     [](const CommandCall& call) {
         return withOptions(call, [](const CommandCall& c, const Options& o) { return history(o, c.out, c.err); });
     }},
    {"feedback",
     "Rate a stored generation",
     [](const CommandCall& call) {
         return withOptions(call,
                            [](const CommandCall& c, const Options& o) { return feedback(o, c.in, c.out, c.err); });
     }},
};

} // namespace

// The span refers to a table with static storage, so it stays valid for the whole run and callers
// may keep pointers into it.
std::span<const Command> productCommands()
{
    return kProductCommands;
}

} // namespace sw::cli
