// The product from the command line, on the application's own services: account, generate, improve, explain.
#include "product.h"

#include "auth_service.h"
#include "coroutine_run.h"
#include "generator_service.h"
#include "input.h"
#include "supabase_client.h"
#include "supabase_config.h"
#include "text/credit_estimate.h"

#include <QCoreApplication>
#include <QDateTime>

#include <iostream>

#if !defined(_WIN32)
#include <termios.h>
#include <unistd.h>
#endif

namespace sw::cli {

namespace {

constexpr std::string_view kAccountHelp = R"(Usage: stepwright-cli account signup EMAIL
       stepwright-cli account login EMAIL
       stepwright-cli account logout
       stepwright-cli account whoami

The password is read from the terminal without echo, or from standard input when that is not a terminal.
The session is kept where the application keeps its own, so the two share a sign-in.
'whoami' prints {"email": ..., "credits": ..., "plan": ...} and exits 1 when nobody is signed in.
Options: --server-env FILE  the backend's SUPABASE_URL and SUPABASE_ANON_KEY (also STEPWRIGHT_ENV_FILE)
)";

constexpr std::string_view kGenerateHelp =
    R"(Usage: stepwright-cli generate [--format steps|scripts|customFunction] [--project ID] PROMPT
       stepwright-cli improve [--project ID] FILE PROMPT
       stepwright-cli explain [--project ID] FILE

'generate' and 'improve' print the FileMaker clipboard XML of the answer; 'explain' prints the explanation as it
arrives. A failure prints its message on standard error and exits 1; XML that failed validation is printed with
its problems on standard error, exit 1.
Options: --server-env FILE  the backend's SUPABASE_URL and SUPABASE_ANON_KEY (also STEPWRIGHT_ENV_FILE)
)";

struct Options
{
    std::vector<std::string> positional;
    std::optional<std::string> format;
    std::optional<std::string> project;
    bool help = false;
};

struct UsageError
{
    std::string message;
};

Options parse(const std::vector<std::string>& args)
{
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
        } else if (a == "--server-env") {
            qputenv("STEPWRIGHT_ENV_FILE", QByteArray::fromStdString(value()));
        } else if (a.size() > 1 && a[0] == '-') {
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
    if (&in == &std::cin && isatty(0)) {
        err << "Password: " << std::flush;
        termios old{};
        tcgetattr(0, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(0, TCSANOW, &quiet);
        std::getline(in, password);
        tcsetattr(0, TCSANOW, &old);
        err << "\n";
        return password;
    }
#endif
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return password;
}

/// What the command line shares with the application: the backend chosen by the environment file, and the
/// session store.
struct Backend
{
    Backend()
    {
        SupabaseConfig::loadAtStart(QStringLiteral(":/.env"));
        client = std::make_unique<supabase::SupabaseClient>(
            SupabaseConfig::url(), SupabaseConfig::anonKey(), SupabaseConfig::sessionStore());
        runToEnd(client->restoreSession());
    }

    std::unique_ptr<supabase::SupabaseClient> client;
};

int account(const Options& o, std::istream& in, std::ostream& out, std::ostream& err)
{
    if (o.help || o.positional.empty()) {
        (o.help ? out : err) << kAccountHelp;
        return o.help ? 0 : 2;
    }
    const std::string& verb = o.positional[0];
    Backend backend;
    AuthService auth(*backend.client);
    if ((verb == "signup" || verb == "login") && o.positional.size() == 2) {
        const std::string email = o.positional[1];
        const std::string password = readPassword(in, err);
        if (verb == "login") {
            runToEnd(auth.signInWithEmail(email, password));
            out << "Signed in as " << email << "\n";
            return 0;
        }
        const std::string accepted = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        const nlohmann::ordered_json answer =
            runToEnd(auth.signUpWithEmail(email, password, {{"terms_accepted_at", accepted}}));
        out << (answer.contains("access_token") ? "Signed up and signed in as " + email
                                                : "Signed up: confirm the address " + email + " with the mailed link")
            << "\n";
        return 0;
    }
    if (verb == "logout" && o.positional.size() == 1) {
        runToEnd(auth.signOut());
        out << "Signed out\n";
        return 0;
    }
    if (verb == "whoami" && o.positional.size() == 1) {
        const std::optional<supabase::Session> session = runToEnd(backend.client->freshSession());
        if (!session) {
            err << "stepwright-cli: nobody is signed in (stepwright-cli account login EMAIL)\n";
            return 1;
        }
        const nlohmann::ordered_json profile =
            runToEnd(backend.client->from("profiles").select("*").eq("id", session->userId()).single().execute());
        const nlohmann::ordered_json who = {{"email", profile.value("email", session->email())},
                                            {"credits", profile.value("credits", 0)},
                                            {"plan", profile.value("plan", std::string("free"))}};
        out << who.dump() << "\n";
        return 0;
    }
    throw UsageError{"unknown account command '" + verb + "'"};
}

int generation(const std::string& command, const Options& o, std::istream& in, std::ostream& out, std::ostream& err)
{
    const std::size_t wanted = command == "generate" ? 1 : (command == "improve" ? 2 : 1);
    if (o.help || o.positional.size() != wanted) {
        (o.help ? out : err) << kGenerateHelp;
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
    std::optional<std::string> script;
    if (command != "generate") {
        script = readInput(o.positional[0], in, err);
        if (!script) {
            return 1;
        }
    }
    Backend backend;
    if (!runToEnd(backend.client->freshSession())) {
        err << "stepwright-cli: nobody is signed in (stepwright-cli account login EMAIL)\n";
        return 1;
    }
    GeneratorService service(*backend.client);
    if (command == "explain") {
        bool done = false;
        bool failed = false;
        auto stream = [&]() -> QCoro::Task<> {
            auto events = service.explainStream(o.project, *script);
            QCORO_FOREACH(const ExplainStreamEvent& event, events)
            {
                if (const auto* delta = std::get_if<ExplainTextDelta>(&event)) {
                    out << delta->text << std::flush;
                } else if (std::holds_alternative<ExplainDone>(event)) {
                    done = true;
                } else {
                    err << "\nstepwright-cli: " << std::get<ExplainStreamError>(event).message << "\n";
                    failed = true;
                }
            }
        };
        runToEnd(stream());
        out << "\n";
        if (!done && !failed) {
            err << "stepwright-cli: The explanation ended unexpectedly. Please try again.\n";
        }
        return done && !failed ? 0 : 1;
    }
    const GenerationMode mode = command == "generate" ? GenerationMode::generate : GenerationMode::improve;
    const std::string prompt = o.positional.back();
    const std::optional<long long> estimate =
        script ? std::optional<long long>(estimateCredits(*script)) : std::nullopt;
    const GenerationResult result = runToEnd(service.generate(prompt, estimate, mode, format, o.project, script));
    if (result.xml) {
        out << *result.xml << "\n";
    }
    for (const std::string& warning : result.lintWarnings) {
        err << "stepwright-cli: note: " << warning << "\n";
    }
    if (!result.success) {
        err << "stepwright-cli: " << result.error.value_or("Something went wrong. Please try again.") << "\n";
        return 1;
    }
    return 0;
}

} // namespace

std::string_view productHelp()
{
    return R"(  account    Sign up, sign in, sign out, and show the account (see 'account --help')
  generate   Generate FileMaker steps, scripts or custom functions from a prompt
  improve    Improve a script copied out of FileMaker, as a prompt asks
  explain    Explain a script copied out of FileMaker, as it streams
)";
}

std::optional<int> runProductCommand(const std::string& command,
                                     const std::vector<std::string>& args,
                                     std::istream& in,
                                     std::ostream& out,
                                     std::ostream& err)
{
    if (command != "account" && command != "generate" && command != "improve" && command != "explain") {
        return std::nullopt;
    }
    // The network needs an application object; the program's main makes it, a test may not have.
    static int argc = 1;
    static char name[] = "stepwright-cli";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    try {
        const Options options = parse(args);
        return command == "account" ? account(options, in, out, err) : generation(command, options, in, out, err);
    } catch (const UsageError& usage) {
        err << "stepwright-cli " << command << ": " << usage.message << "\n";
        return 2;
    } catch (const supabase::SupabaseError& e) {
        err << "stepwright-cli: " << e.what() << "\n";
        return 1;
    }
}

} // namespace sw::cli
