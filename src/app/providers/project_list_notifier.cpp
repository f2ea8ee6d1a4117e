/*
 * Keeps the list of a user's imported projects and carries out imports, refreshes, renames and
 * deletions. An import passes through parseExport(), which turns the export into a row's columns
 * on the thread pool, then store(), which writes the row and reads the server's answer, then
 * build(), which fetches the whole list again. Exceptions in a worker come back as text in a
 * WorkerResult, and progress comes back through one shared atomic number that a timer polls. An
 * epoch count drops the answers of loads that a newer one has overtaken.
 */
#include "app/providers/project_list_notifier.h"

#include "app/providers/provider_container.h"
#include "app/providers/selected_project_id.h"
#include "core/text/json_text.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace sw {

using Json = nlohmann::ordered_json;

namespace {

/// What a worker hands back: a value or the text of what went wrong.
template <typename T>
struct WorkerResult
{
    // Empty exactly when the work threw. Callers test this rather than `error`, since an
    // exception's text may itself be empty.
    std::optional<T> value;
    std::string error;
};

/// Runs `work` on the thread pool; its exceptions come back as text. The result is handed over behind a pointer:
/// QFuture gives results out by copy, and copying (then freeing) a large schema would stall the event loop.
template <typename T, typename Work>
QFuture<std::shared_ptr<WorkerResult<T>>> onWorker(Work work)
{
    // The lambda is mutable so that `work` may consume its own captures, as the export parser does
    // when it moves the text out.
    return QtConcurrent::run([work = std::move(work)]() mutable {
        auto result = std::make_shared<WorkerResult<T>>();
        try {
            result->value.emplace(work());
        } catch (const std::exception& e) {
            result->error = e.what();
        }
        return result;
    });
}

std::vector<UserProject> readProjects(const QByteArray& text)
{
    const Json rows = parseOutsideJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    // Valid JSON need not be a list; an object here would otherwise be walked as if its members
    // were rows.
    if (!rows.is_array()) {
        throw JsonReadError(JsonError::typeMismatch("answer", "list of rows"));
    }
    std::vector<UserProject> projects;
    projects.reserve(rows.size());
    for (const Json& row : rows) {
        // An exception from a single row ends the loop, so the caller gets either the complete
        // list or an error, not a partial list.
        projects.push_back(UserProject::fromJson(row));
    }
    return projects;
}

UserProject readProject(const QByteArray& text)
{
    const Json row = parseOutsideJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!row.is_object()) {
        throw JsonReadError(JsonError::typeMismatch("answer", "row"));
    }
    return UserProject::fromJson(row);
}

/// Progress crosses threads as one number: phase * kPhaseStep + the fraction in millionths (kUnknownFraction when
/// the phase cannot tell).
constexpr long long kPhaseStep = 2'000'000;
// Lies between the largest real fraction, 1'000'000, and kPhaseStep, so it can be mistaken neither
// for a fraction nor for the next phase.
constexpr long long kUnknownFraction = 1'500'000;

/// A parsed export: the parser's message, or the row's columns as JSON text.
struct ParsedExport
{
    std::optional<std::string> error;
    QByteArray columns;
};

// The workers are started from ordinary functions: GCC 12 destroys some lambda captures moved out of a coroutine's
// parameters twice.

QFuture<std::shared_ptr<WorkerResult<std::vector<UserProject>>>> readProjectsOnWorker(QByteArray text)
{
    return onWorker<std::vector<UserProject>>([text = std::move(text)] { return readProjects(text); });
}

QFuture<std::shared_ptr<WorkerResult<UserProject>>> readProjectOnWorker(QByteArray text)
{
    return onWorker<UserProject>([text = std::move(text)] { return readProject(text); });
}

QFuture<std::shared_ptr<WorkerResult<ParsedExport>>> parseOnWorker(std::string exportText,
                                                                   std::string userId,
                                                                   std::optional<std::string> name,
                                                                   std::shared_ptr<std::atomic<long long>> progress)
{
    return onWorker<ParsedExport>(
        [text = std::move(exportText), userId = std::move(userId), name = std::move(name), progress]() mutable {
            const auto report = [&progress](ParsePhase phase, double fraction) {
                const long long part =
                    fraction < 0 ? kUnknownFraction : static_cast<long long>(std::floor(std::min(fraction, 1.0) * 1e6));
                // Phase 2 at a quarter is stored as 2 * 2'000'000 + 250'000 = 4'250'000. The timer
                // divides by kPhaseStep to get 2, and the remainder of 250'000 gives 0.25. One
                // atomic store keeps phase and fraction together, so the timer cannot read one
                // without the other.
                progress->store(static_cast<long long>(phase) * kPhaseStep + part);
            };
            DdrParseResult result = DdrParser::parse(std::move(text), report);
            // An export the parser refuses still counts as finished work: its message travels
            // inside the value, while WorkerResult::error is left for exceptions.
            if (result.error) {
                return ParsedExport{result.error, {}};
            }
            Json columns = Json::object();
            // A refresh passes an empty user id and no name. Both keys are then absent from the
            // columns, so the update leaves the stored owner and name as they are.
            if (!userId.empty()) {
                columns["user_id"] = userId;
            }
            if (name) {
                columns["name"] = *name;
            }
            // Relies on the parser giving a result whenever it reports no error.
            columns["schema_json"] = result.saxmlResult->toSchemaJson();
            columns["table_count"] = result.tableCount;
            columns["field_count"] = result.fieldCount;
            // Written without indentation. Bytes that are not valid UTF-8 become replacement
            // characters; the default handler would throw and fail the import over one bad
            // character.
            return ParsedExport{
                std::nullopt, QByteArray::fromStdString(columns.dump(-1, ' ', false, Json::error_handler_t::replace))};
        });
}

/// What an import answers when its holder went away before it ended (the application is closing).
constexpr const char* kAbandoned = "The import was abandoned.";

UploadResult refused(std::string error)
{
    return UploadResult{std::move(error), std::nullopt};
}

UploadResult stored(UserProject project)
{
    return UploadResult{std::nullopt, std::move(project)};
}

} // namespace

// The atomic is shared with the worker, so a parse that outlives this object still writes to
// living memory. It starts at -1, meaning that no import is running, and the timer emits nothing
// for negative values.
ProjectListNotifier::ProjectListNotifier(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , _container(container)
    , _progress(std::make_shared<std::atomic<long long>>(-1))
{
    _progressTimer.setInterval(100);
    connect(&_progressTimer, &QTimer::timeout, this, [this] {
        const long long packed = _progress->load();
        if (packed >= 0) {
            const long long part = packed % kPhaseStep;
            emit importProgress(static_cast<ParsePhase>(packed / kPhaseStep),
                                part == kUnknownFraction ? -1.0 : static_cast<double>(part) / 1e6);
        }
    });
}

ProjectListNotifier::~ProjectListNotifier() = default;

void ProjectListNotifier::setState(State state)
{
    _state = std::move(state);
    emit stateChanged();
}

QCoro::Task<void> ProjectListNotifier::build()
{
    const unsigned long long epoch = ++_epoch;
    const std::optional<supabase::Session> session = _container.client().currentSession();
    if (!session) {
        setState(State::of({}));
        co_return;
    }
    // Rows of another user are never shown while this one's load.
    const bool sameUser = _state.value && !_state.value->empty() && _state.value->front().userId == session->userId();
    // The owner is read from the first row, so an empty list names none; it is not kept, and the
    // state then loads without a value.
    setState(State::loading(sameUser ? _state.value : std::nullopt));
    QPointer<ProjectListNotifier> self(this);
    try {
        // The rows carry whole schemas: they are read on a worker.
        QByteArray text = co_await _container.client()
                              .from("user_projects")
                              .select("*")
                              .eq("user_id", session->userId())
                              .order("created_at", false)
                              .executeText();
        const auto read = co_await readProjectsOnWorker(std::move(text));
        // One check covers both waits, the request and the reading on the worker. `self` is tested
        // first, because _epoch may only be read while the object exists.
        if (!self || epoch != _epoch) {
            co_return;
        }
        if (!read->value) {
            setState(State::failed(read->error));
            co_return;
        }
        setState(State::of(std::move(*read->value)));
    } catch (const std::exception& e) {
        if (self && epoch == _epoch) {
            setState(State::failed(e.what()));
        }
    }
}

// Returns nullopt on success, with `columns` filled. That reference points into the calling
// coroutine's frame, so a caller has to await this task before it uses or leaves the variable.
QCoro::Task<std::optional<std::string>> ProjectListNotifier::parseExport(std::string exportText,
                                                                         std::string userId,
                                                                         std::optional<std::string> name,
                                                                         QByteArray& columns)
{
    QPointer<ProjectListNotifier> self(this);
    // Zero unpacks to the phase with value 0 at fraction 0, so a tick before the worker's first
    // report shows the start of the import.
    _progress->store(0);
    _progressTimer.start();
    const auto done = co_await parseOnWorker(std::move(exportText), std::move(userId), std::move(name), _progress);
    // The timer went away with the object, and no member may be touched from here on.
    if (!self) {
        std::optional<std::string> gone = std::string(kAbandoned);
        co_return gone;
    }
    // Back to the idle value, so that a later start of the timer cannot repeat the last position
    // of this import.
    _progressTimer.stop();
    _progress->store(-1);
    if (!done->value) {
        // The parser reports its own failures; anything else (memory, say) is told the same way.
        std::optional<std::string> error = done->error;
        co_return error;
    }
    // Empty when the parser refused the export, so callers use it only when no error is returned.
    columns = std::move(done->value->columns);
    std::optional<std::string> error = std::move(done->value->error);
    co_return error;
}

QCoro::Task<UploadResult> ProjectListNotifier::uploadDdr(std::string exportText, std::string name)
{
    const std::optional<supabase::Session> session = _container.client().currentSession();
    if (!session) {
        co_return refused("Not authenticated");
    }
    QPointer<ProjectListNotifier> self(this);
    if (!_state.value) {
        if (_state.isLoading()) {
            // Starts a second load rather than joining the first. Its higher epoch makes the
            // running load's answer count for nothing, and once it returns the state holds its
            // list or its error, unless a still newer load has taken over.
            co_await build(); // the first load is still running: count what it finds
        }
        if (!self) {
            co_return refused("Not authenticated");
        }
        if (!_state.value) {
            co_return refused(_state.error.empty() ? std::string("Not authenticated") : _state.error);
        }
    }
    // Checked before the parse, so a refused import costs no work. With two projects the import
    // goes on; with three it stops here. The number in the message is written out and has to
    // follow kMaxProjects.
    if (_state.value->size() >= kMaxProjects) {
        co_return refused("Maximum 3 projects allowed.");
    }
    QByteArray columns;
    const std::optional<std::string> error =
        co_await parseExport(std::move(exportText), session->userId(), std::move(name), columns);
    // A holder that went away during the parse is reported as kAbandoned, so past this check the
    // object and its container can still be used.
    if (error) {
        co_return refused(*error);
    }
    co_return co_await store(
        _container.client().from("user_projects").insertText(std::move(columns)).select("*").single(), true);
}

// Shared by import and refresh. The query is taken by value and lives in this coroutine's frame
// until the request has ended.
QCoro::Task<UploadResult> ProjectListNotifier::store(supabase::QueryBuilder write, bool select)
{
    QPointer<ProjectListNotifier> self(this);
    const supabase::Result<QByteArray> row = co_await supabase::resultOf(write.executeText());
    if (!row.ok()) {
        co_return refused(row.error().what()); // a failed request rather than a refusal
    }
    const auto read = co_await readProjectOnWorker(row.value());
    if (!read->value) {
        co_return refused(read->error);
    }
    // The row is already stored at this point, so a holder that has gone only skips the selection
    // and the reload; the answer is still a success.
    if (self) {
        if (select) {
            // Selected before the reload, so listeners to the new list find the project already
            // chosen.
            _container.selectedProjectIdProvider().set(read->value->id);
        }
        // Awaited, so the caller gets its result after the list has loaded. A failed reload shows
        // in the state and does not turn the stored project into an error.
        co_await build();
    }
    co_return stored(std::move(*read->value));
}

QCoro::Task<supabase::Result<void>> ProjectListNotifier::deleteProject(std::string id)
{
    QPointer<ProjectListNotifier> self(this);
    const supabase::Result<Json> removed =
        co_await supabase::resultOf(_container.client().from("user_projects").remove().eq("id", id).execute());
    if (!removed.ok()) {
        co_return removed.error();
    }
    if (self) {
        // Cleared before the reload, so the new list is not announced while the selection still
        // names the deleted row. Another project's selection is left alone.
        if (_container.selectedProjectIdProvider().value() == id) {
            _container.selectedProjectIdProvider().set(std::nullopt);
        }
        co_await build();
    }
    co_return supabase::Result<void>();
}

QCoro::Task<UploadResult> ProjectListNotifier::refreshProject(std::string id, std::string exportText)
{
    if (!_container.client().currentSession()) {
        co_return refused("Not authenticated");
    }
    QByteArray columns;
    const std::optional<std::string> error = co_await parseExport(std::move(exportText), {}, std::nullopt, columns);
    if (error) {
        co_return refused(*error);
    }
    // Passes false for `select`: refreshing a project leaves the user's current selection where it
    // is.
    co_return co_await store(
        _container.client().from("user_projects").updateText(std::move(columns)).eq("id", id).select("*").single(),
        false);
}

QCoro::Task<supabase::Result<void>> ProjectListNotifier::renameProject(std::string id, std::string name)
{
    QPointer<ProjectListNotifier> self(this);
    // Only this column is sent, so the schema and counts stay. The list is then fetched again
    // rather than edited in place, and so shows what the server holds.
    const Json values = {{"name", name}};
    const supabase::Result<Json> renamed =
        co_await supabase::resultOf(_container.client().from("user_projects").update(values).eq("id", id).execute());
    if (!renamed.ok()) {
        co_return renamed.error();
    }
    if (self) {
        co_await build();
    }
    co_return supabase::Result<void>();
}

} // namespace sw
