/*
 * Holds the model settings of the local backend, read at construction and again on request. Loads
 * and successful saves pass through the same step, which turns the backend's answer into data or
 * an error and signals it.
 */
#include "app/providers/model_settings_notifier.h"

#include <QCoreApplication>
#include <QPointer>

namespace sw {

ModelSettingsNotifier::ModelSettingsNotifier(LocalBackendService& service, QObject* parent)
    : QObject(parent)
    , _service(service)
{
    reload();
}

void ModelSettingsNotifier::reload()
{
    _state = State::loading(_state.value);
    emit stateChanged();
    // Not awaited: a QCoro task starts at once and runs on by itself, so load() has to check that
    // the object still exists.
    load();
}

QCoro::Task<void> ModelSettingsNotifier::load()
{
    QPointer<ModelSettingsNotifier> self(this);
    const LocalAnswer shown = co_await _service.showModel();
    if (self) {
        take(shown);
    }
}

void ModelSettingsNotifier::take(const LocalAnswer& shown)
{
    const std::optional<ModelChoice> choice = shown.ok ? ModelChoice::fromJson(shown.text.toUtf8()) : std::nullopt;
    if (choice) {
        _state = State::of(*choice);
    } else {
        _state = State::failed(shown.text.toStdString(), _state.value);
    }
    emit stateChanged();
}

QCoro::Task<LocalAnswer> ModelSettingsNotifier::save(ModelChoice choice, std::optional<QString> key)
{
    QPointer<ModelSettingsNotifier> self(this);
    const LocalAnswer saved = co_await _service.saveModel(std::move(choice), std::move(key));
    // A failed save leaves the held settings as they were; the caller learns of it from the
    // returned answer.
    if (self && saved.ok) {
        take(saved);
    }
    co_return saved;
}

} // namespace sw
