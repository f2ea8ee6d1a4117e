/*
 * Runs the server, or one administrative command, from the same executable. The command line is
 * first sorted into server configuration, model settings and plain words; a plain word selects a
 * command that works on the data folder and exits. With none, either the client's environment is
 * printed or the backend listens and the event loop runs until SIGINT or SIGTERM reaches it
 * through a pipe. The exit status is 0 for success, 1 for work that failed and 2 for most misuse
 * of the arguments.
 */
#include "backend.h"
#include "mailbox.h"
#include "model_settings.h"
#include "provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The defaults named here are plain text, so a change to one in the code has to be repeated by
// hand.
constexpr const char* kHelp = R"(Usage: stepwright-server [options]
       stepwright-server --print-client-env [--data-dir DIR] [--host HOST] [--port PORT]
       stepwright-server grant-credits EMAIL N [--data-dir DIR]
       stepwright-server set-plan EMAIL free|pro|team [--data-dir DIR]
       stepwright-server model show [--data-dir DIR]
       stepwright-server model set demo [--data-dir DIR]
       stepwright-server model set openai --base-url URL --model NAME [--api-key-stdin] [--data-dir DIR]
       stepwright-server model set anthropic --model NAME [--base-url URL] [--api-key-stdin] [--data-dir DIR]
       stepwright-server model test [openai|anthropic --base-url URL --model NAME [--api-key-stdin]] [--data-dir DIR]
       stepwright-server model list [openai|anthropic --base-url URL [--api-key-stdin]] [--data-dir DIR]
       stepwright-server mail link EMAIL recovery|signup [--data-dir DIR]

A local backend that speaks Supabase's protocol (auth, REST, realtime, functions) over one SQLite file.

Options:
  --host HOST        address to listen on (default 127.0.0.1; loopback unless you say otherwise)
  --port PORT        port (default 54321; 0 picks a free one)
  --data-dir DIR     the database, the token secret and the local mailbox (default: the user's app data folder)
  --print-client-env print SUPABASE_URL and SUPABASE_ANON_KEY for the app, the command line or curl
  --quiet            no request log
  --base-url URL     model set: the service's address (OpenAI-compatible: ending in /v1; Anthropic: its root,
                     default https://api.anthropic.com)
  --model NAME       model set: the model to ask
  --api-key-stdin    model set: read the service's key from one line of standard input (never an argument)
  --max-tokens N     model set anthropic: the longest answer (default 8192)
  --timeout-ms N     model set: how long one answer may take (default 120000)

The model settings live in model.json in the data folder (owner-only); a running server uses a change at its next
request. STEPWRIGHT_PROVIDER and the STEPWRIGHT_LLM_* variables override them.
  -h, --help         this help

Environment: STEPWRIGHT_PROVIDER (openai, anthropic or scripted; model.json, else the demo, when unset),
STEPWRIGHT_LLM_BASE_URL, STEPWRIGHT_LLM_MODEL, STEPWRIGHT_LLM_API_KEY, STEPWRIGHT_LLM_MAX_TOKENS, STEPWRIGHT_SCRIPTED_FILE, STEPWRIGHT_JWT_SECRET, STEPWRIGHT_JWT_EXPIRY,
STEPWRIGHT_CONFIRM_EMAIL=1, STEPWRIGHT_SIGNUP_CREDITS, STEPWRIGHT_SITE_URL, STEPWRIGHT_MIN_INTERVAL_MS,
STEPWRIGHT_REFRESH_REUSE_SECONDS, STEPWRIGHT_SCHEMA_PROMPT_CHARS, STEPWRIGHT_LLM_BUDGET_MS,
STEPWRIGHT_FEEDBACK_REWARDS_PER_MONTH, STEPWRIGHT_LINK_EXPIRY_SECONDS, STEPWRIGHT_MAX_CONNECTIONS. See the README.
)";

// The read end comes first, then the write end. It is global because a signal handler receives no
// context, and main fills it before installing the handler.
int signalPipe[2] = {-1, -1};

// A handler may interrupt any code, so it calls nothing but write, which is async-signal-safe. The
// byte wakes the notifier in main, and quitting then happens inside the event loop.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Picks the first of three places: the environment variable, the file installed beside the
// program, the source tree. Only the installed file is tested for existence, so a wrong path from
// the environment is returned as given. The application object must exist already, since the
// program's folder is asked from it.
QString demoFile()
{
    const QByteArray fromEnvironment = qgetenv("STEPWRIGHT_DEMO_FILE");
    if (!fromEnvironment.isEmpty()) {
        return QString::fromLocal8Bit(fromEnvironment);
    }
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../share/stepwright/demo-responses.json"));
    if (QFileInfo::exists(installed)) {
        return installed;
    }
    return QStringLiteral(STEPWRIGHT_SOURCE_DIR "/examples/demo-responses.json");
}

// Returns 1 so that callers can report and leave in one statement. Where the status should be 2,
// they write `return fail(...), 2`, and the comma operator drops the 1 after the message was
// printed.
int fail(const std::string& message)
{
    std::cerr << "stepwright-server: " << message << "\n";
    return 1;
}

/// One line of standard input: the service's key, never an argument.
std::string keyFromStandardInput()
{
    std::string key;
    std::getline(std::cin, key);
    // A line ending in "\r\n" would otherwise leave the carriage return in the key. Leading spaces
    // stay, and input that ends at once gives an empty key.
    while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) {
        key.pop_back();
    }
    return key;
}

/// The service a command names (`openai|anthropic` with the options `set` takes), with the saved key when it is the
/// saved service at the same address and no key was given (a key never travels to another address); the saved
/// settings when the command names none.
sw::server::ModelSettings namedOrSaved(const QStringList& args,
                                       const sw::server::ModelSettings& saved,
                                       sw::server::ModelSettings named,
                                       bool keyFromInput)
{
    // The verb is still the first word here, so a service is named only when there are two: "test
    // openai". Listing is told apart because it is used to find a model name and is given none.
    const bool listing = args.value(0) == QLatin1String("list");
    if (args.size() < 2) {
        return saved;
    }
    named.provider = args[1].toStdString();
    sw::server::checkModelSettings(named, !listing);
    if (keyFromInput) {
        // A key from standard input wins over the saved one, even when service and address are the
        // same.
        named.apiKey = keyFromStandardInput();
    } else if (saved.provider == named.provider && saved.baseUrl == named.baseUrl) {
        named.apiKey = saved.apiKey;
    }
    return named;
}

/// `model show|set|test|list`: the data folder's model settings.
int modelCommand(const QStringList& args, const QString& dataDir, sw::server::ModelSettings model, bool keyFromInput)
{
    const QString path = sw::server::modelSettingsPath(dataDir);
    const QString verb = args.value(0);
    if (verb == QLatin1String("show") && args.size() == 1) {
        std::cout << sw::server::describeModel(sw::server::readModelSettings(path)).dump() << "\n";
        return 0;
    }
    if (verb == QLatin1String("set") && args.size() == 2) {
        // Changing the model or address of the same service keeps its key; a file that cannot be read is replaced.
        sw::server::ModelSettings held;
        try {
            held = sw::server::readModelSettings(path);
        } catch (const std::exception&) {
        }
        // The saved settings serve only as the source of a key here. If reading them threw, `held`
        // is still default-constructed and has no saved key to pass on.
        sw::server::writeModelSettings(path, namedOrSaved(args, held, model, keyFromInput));
        // Reads the file again, so the line printed shows what was stored and not merely what was
        // asked for.
        const nlohmann::ordered_json shown = sw::server::describeModel(sw::server::readModelSettings(path));
        std::cout << "saved " << shown.dump() << " (a running server uses it at its next request)\n";
        return 0;
    }
    // One word means the saved service, two name another. Unlike `set`, a settings file that
    // cannot be read is not excused here: the exception ends in main with status 1.
    if ((verb == QLatin1String("list") || verb == QLatin1String("test")) && args.size() <= 2) {
        // The saved service, or the one named here (as `set` names it) before it is saved.
        const sw::server::ModelSettings settings =
            namedOrSaved(args, sw::server::readModelSettings(path), model, keyFromInput);
        if (settings.provider == "demo") {
            return fail("the model is the demo: name a service (model " + verb.toStdString()
                        + " openai --base-url URL ...) or set one first"),
                   2;
        }
        if (verb == QLatin1String("list")) {
            const auto listed = sw::server::listModels(settings);
            // The result holds either a text with the reason for failure or the list of names. The
            // reason goes to standard output, and only the exit status marks it as a failure.
            if (const auto* reason = std::get_if<std::string>(&listed)) {
                std::cout << *reason << "\n";
                return 1;
            }
            std::cout << nlohmann::ordered_json(std::get<std::vector<std::string>>(listed)).dump() << "\n";
            return 0;
        }
        const std::unique_ptr<sw::server::Provider> provider = sw::server::providerFor(settings, demoFile());
        // Started after the provider is built, so the time reported covers the test request alone.
        QElapsedTimer clock;
        clock.start();
        // The limit passed is one second longer than the service's own timeout, 121000 for a
        // timeout of 120000, which leaves that timeout room to end the request first.
        if (const std::optional<std::string> problem = sw::server::testProvider(*provider, settings.timeoutMs + 1000)) {
            std::cout << *problem << "\n";
            return 1;
        }
        std::cout << "ok: " << settings.provider << " " << settings.model << " answered in " << clock.elapsed()
                  << " ms\n";
        return 0;
    }
    return fail("model needs show, set demo|openai|anthropic, test or list (see --help)"), 2;
}

/// `mail link EMAIL recovery|signup`: the newest link of that kind the local mailbox holds for the address.
int mailCommand(const QStringList& args, const QString& dataDir)
{
    if (args.size() != 3 || args[0] != QLatin1String("link")
        || (args[2] != QLatin1String("recovery") && args[2] != QLatin1String("signup"))) {
        return fail("mail needs: link EMAIL recovery|signup"), 2;
    }
    const std::optional<std::string> link =
        sw::server::Mailbox(dataDir).newestLink(args[1].toStdString(), args[2].toStdString());
    // A well-formed question with no answer gives status 1, which a script can tell from the 2 for
    // wrong arguments.
    if (!link) {
        return fail("no " + args[2].toStdString() + " link for " + args[1].toStdString() + " in the local mailbox");
    }
    std::cout << *link << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Everything the server writes (database, its log, mail, the token secret) is for its owner's eyes only.
    ::umask(077);
    QCoreApplication app(argc, argv);
    // Has to come before the data folder is looked up, because Qt builds the AppDataLocation path
    // from the application's name.
    QCoreApplication::setApplicationName(QStringLiteral("stepwright-server"));
    // Must precede all signing, hashing and random bytes. A negative result is the only failure; 1
    // means the library was already initialised.
    if (sodium_init() < 0) {
        return fail("libsodium could not start");
    }
    // The environment is read first and the options are applied over it, so an option wins. The
    // data folder is then set to the platform's default, which only --data-dir replaces.
    sw::server::ServerConfig config = sw::server::ServerConfig::fromEnvironment();
    config.dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    bool printEnv = false;
    bool keyFromInput = false;
    sw::server::ModelSettings model;
    QStringList positional;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument and moves the loop's own index past it, so "--port 8080" is used
        // up as a pair. The next argument is taken even if it starts with a dash; with none left,
        // the message is printed here and the caller chooses the status.
        auto value = [&](const char* name) -> std::optional<QString> {
            if (i + 1 >= args.size()) {
                fail(std::string(name) + " needs a value");
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::cout << kHelp;
            return 0;
        } else if (a == QLatin1String("--host")) {
            const auto v = value("--host");
            if (!v) {
                return 2;
            }
            config.host = *v;
        } else if (a == QLatin1String("--port")) {
            const auto v = value("--port");
            bool ok = false;
            const uint port = v ? v->toUInt(&ok) : 0;
            // A missing value leaves `ok` false and ends here too. The range is tested before the
            // cast, which would turn 70000 into port 4464.
            if (!ok || port > 65535) {
                return fail("--port needs a number from 0 to 65535"), 2;
            }
            config.port = static_cast<quint16>(port);
        } else if (a == QLatin1String("--data-dir")) {
            const auto v = value("--data-dir");
            if (!v) {
                return 2;
            }
            config.dataDir = *v;
        } else if (a == QLatin1String("--print-client-env")) {
            printEnv = true;
        } else if (a == QLatin1String("--quiet")) {
            config.logging = false;
        } else if (a == QLatin1String("--base-url") || a == QLatin1String("--model")) {
            const auto v = value(a == QLatin1String("--model") ? "--model" : "--base-url");
            if (!v) {
                return 2;
            }
            (a == QLatin1String("--model") ? model.model : model.baseUrl) = v->toStdString();
        } else if (a == QLatin1String("--max-tokens") || a == QLatin1String("--timeout-ms")) {
            const bool tokens = a == QLatin1String("--max-tokens");
            const auto v = value(tokens ? "--max-tokens" : "--timeout-ms");
            bool ok = false;
            const long long n = v ? v->toLongLong(&ok) : 0;
            // Both options share the upper bound of 3600000, one hour when read as milliseconds.
            // It also keeps the later cast of the timeout to int from losing anything.
            if (!ok || n < 1 || n > 3600000) {
                return fail(std::string(tokens ? "--max-tokens" : "--timeout-ms") + " needs a positive number"), 2;
            }
            if (tokens) {
                model.maxTokens = n;
            } else {
                model.timeoutMs = static_cast<int>(n);
            }
        } else if (a == QLatin1String("--api-key-stdin")) {
            keyFromInput = true;
        } else if (a.startsWith(QLatin1Char('-'))) {
            return fail("unknown option '" + a.toStdString() + "' (see --help)"), 2;
        } else {
            // Plain words keep their order while options may stand before, between or after them,
            // so the command is the first word that is not an option or its value.
            positional << a;
        }
    }
    if (config.dataDir.isEmpty()) {
        return fail("no data folder: give --data-dir DIR");
    }

    // Exceptions from the commands, from starting the backend and from the settings all end in the
    // handler below, as one line on standard error and status 1.
    try {
        if (!positional.isEmpty()) {
            const QString command = positional.first();
            // The model and mail commands return before the database is opened; they need only the
            // data folder's path.
            if (command == QLatin1String("model")) {
                return modelCommand(positional.mid(1), config.dataDir, model, keyFromInput);
            }
            if (command == QLatin1String("mail")) {
                return mailCommand(positional.mid(1), config.dataDir);
            }
            std::string error;
            auto db = sw::server::Backend::openDatabase(config.dataDir);
            if (command == QLatin1String("grant-credits") && positional.size() == 3) {
                bool ok = false;
                const long long n = positional[2].toLongLong(&ok);
                // Text such as "1.5" or "ten" leaves `ok` false. The largest grant accepted in one
                // call is 1000000.
                if (!ok || n < -1000000 || n > 1000000) {
                    return fail("N must be a whole number"), 2;
                }
                if (!sw::server::Backend::grantCredits(*db, positional[1].toStdString(), n, error)) {
                    return fail(error);
                }
                std::cout << "granted " << n << " credits to " << positional[1].toStdString()
                          << " (a running server shows the new balance on the next change)\n";
                return 0;
            }
            if (command == QLatin1String("set-plan") && positional.size() == 3) {
                if (!sw::server::Backend::setPlan(
                        *db, positional[1].toStdString(), positional[2].toStdString(), error)) {
                    return fail(error);
                }
                std::cout << "set the plan of " << positional[1].toStdString() << " to " << positional[2].toStdString()
                          << "\n";
                return 0;
            }
            return fail("unknown command '" + command.toStdString() + "' (see --help)"), 2;
        }

        if (printEnv) {
            config.jwtSecret = sw::server::Backend::loadSecret(config.dataDir);
            sw::server::JwtSigner signer(config.jwtSecret);
            // The key is a token signed with the secret loaded just above, so it verifies only at
            // a server that uses the same secret.
            const std::string anon = sw::server::Backend::anonKeyOf(signer);
            // An IPv6 address needs brackets in a URL, or its colons would run into the port:
            // "::1" becomes "[::1]".
            QString host = config.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + config.host + QLatin1Char(']')
                                                                  : config.host;
            std::cout << "SUPABASE_URL=http://" << host.toStdString() << ":" << config.port << "\n"
                      << "SUPABASE_ANON_KEY=" << anon << "\n";
            return 0;
        }

        // Lives inside the try block, so it is destroyed after the event loop returns and before
        // the application object.
        sw::server::Backend backend(config, sw::server::configuredProvider(config.dataDir, demoFile()));
        if (!backend.listen()) {
            return fail("cannot listen on " + config.host.toStdString() + ":" + std::to_string(config.port));
        }
        // The handlers are installed only once the pipe and its notifier exist. If no pipe can be
        // made, both signals keep their default action and still end the process.
        if (::pipe(signalPipe) == 0) {
            auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
            QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
            std::signal(SIGINT, onSignal);
            std::signal(SIGTERM, onSignal);
        }
        // Writing to a connection the client has closed raises SIGPIPE, which would end the whole
        // server; ignored, it turns into an ordinary write error.
        std::signal(SIGPIPE, SIG_IGN);
        // Printed only after listening succeeded, so a script that waits for this line can connect
        // at once.
        std::fprintf(stderr, "stepwright-server: listening on %s\n", backend.url().toUtf8().constData());
        std::fflush(stderr);
        return app.exec();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
