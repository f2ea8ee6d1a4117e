#pragma once

#include "app/providers/async_value.h"
#include "app/services/local_backend_service.h"

#include <QObject>

namespace sw {

/// The model service of the local backend, as the settings and the workspace's demo notice show it. Loads when
/// created; a save replaces the state with what the backend holds afterwards.
class ModelSettingsNotifier : public QObject
{
    Q_OBJECT

public:
    using State = AsyncValue<ModelChoice>;

    explicit ModelSettingsNotifier(LocalBackendService& service, QObject* parent = nullptr);

    const State& state() const { return _state; }

    LocalBackendService& service() { return _service; }

    /// Whether the backend answers only the example prompts (known once loaded).
    bool isDemo() const { return _state.value && _state.value->isDemo(); }

    /// Reads the saved settings again.
    void reload();

    /// Saves `choice` (with `key` as LocalBackendService::saveModel takes it) and holds the result.
    QCoro::Task<LocalAnswer> save(ModelChoice choice, std::optional<QString> key);

signals:
    void stateChanged();

private:
    QCoro::Task<void> load();
    void take(const LocalAnswer& shown);

    LocalBackendService& _service;
    State _state;
};

} // namespace sw
