#pragma once

#include "app/providers/async_value.h"
#include "core/schema/saxml_parser.h"
#include "core/schema/user_project.h"
#include "supabase/result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace sw::supabase {
class QueryBuilder;
}

namespace sw {

class ProviderContainer;

/// What an import gives: the stored project, or the reason nothing was stored. Exactly one is present.
struct UploadResult
{
    std::optional<std::string> error;
    std::optional<UserProject> project;
};

/// The signed-in user's projects (at most three imported solutions), newest first. Exports are parsed and large
/// answers read on a worker thread, so the event loop never waits for them.
class ProjectListNotifier : public QObject
{
    Q_OBJECT

public:
    using State = AsyncValue<std::vector<UserProject>>;

    static constexpr std::size_t kMaxProjects = 3;

    ProjectListNotifier(ProviderContainer& container, QObject* parent = nullptr);
    ~ProjectListNotifier() override;

    const State& state() const { return _state; }

    /// Loads the list for the current user (at creation, after each change of user, import and deletion).
    QCoro::Task<void> build();

    /// Imports a "Save a Copy as XML" export under `name` and selects it. Refusals and failed requests are
    /// results with an error.
    QCoro::Task<UploadResult> uploadDdr(std::string exportText, std::string name);
    /// Clears the selection when it was this project.
    QCoro::Task<supabase::Result<void>> deleteProject(std::string id);
    /// Replaces a project's schema by a new export of its solution; its id and name stay.
    QCoro::Task<UploadResult> refreshProject(std::string id, std::string exportText);
    QCoro::Task<supabase::Result<void>> renameProject(std::string id, std::string name);

signals:
    void stateChanged();
    /// The running import's progress, 0 to 1 within each phase (-1 when the phase cannot tell), a few times a second.
    void importProgress(sw::ParsePhase phase, double fraction);

private:
    void setState(State state);
    /// Sends the insert or update of a project's row, reads the answered row on a worker, selects it when
    /// `select`, and loads the list again.
    QCoro::Task<UploadResult> store(supabase::QueryBuilder write, bool select);
    /// Parses an export on a worker, reporting progress: the parser's message, or the row's columns as JSON text.
    QCoro::Task<std::optional<std::string>>
    parseExport(std::string exportText, std::string userId, std::optional<std::string> name, QByteArray& columns);

    ProviderContainer& _container;
    State _state;
    unsigned long long _epoch = 0;
    QTimer _progressTimer;
    std::shared_ptr<std::atomic<long long>> _progress; ///< written by the worker, read by the timer
};

} // namespace sw
