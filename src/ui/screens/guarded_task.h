#pragma once

#include "supabase/result.h"
#include "supabase/supabase_error.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace sw {

/// Waits for a screen's request and answers it on the screen: `ok()` on success, `failed(text, network)` with
/// the failure's text and whether the server was out of reach. After the wait nothing is touched once the screen
/// has gone.
template <typename Task, typename Ok, typename Failed>
void runGuarded(QWidget* screen, Task task, Ok ok, Failed failed)
{
    [](QPointer<QWidget> guard, Task task, Ok ok, Failed failed) -> QCoro::Task<void> {
        QString failure;
        bool network = false;
        bool succeeded = false;
        try {
            co_await std::move(task);
            succeeded = true;
        } catch (const supabase::SupabaseError& e) {
            failure = QString::fromStdString(e.what());
            network = e.isNetwork();
        } catch (const std::exception& e) {
            failure = QString::fromStdString(e.what());
        }
        if (!guard) {
            co_return;
        }
        if (succeeded) {
            ok();
        } else {
            failed(failure, network);
        }
    }(QPointer<QWidget>(screen), std::move(task), std::move(ok), std::move(failed));
}

/// Waits for a request's result and hands it to `done` on the screen; once the screen has gone nothing is touched.
template <typename T, typename Done>
void whenDone(QWidget* screen, QCoro::Task<supabase::Result<T>> task, Done done)
{
    [](QPointer<QWidget> guard, QCoro::Task<supabase::Result<T>> task, Done done) -> QCoro::Task<void> {
        const supabase::Result<T> result = co_await std::move(task);
        if (guard) {
            done(result);
        }
    }(QPointer<QWidget>(screen), std::move(task), std::move(done));
}

/// The label under a field that says what is wrong with it (hidden until there is something to say).
inline QLabel* problemLabel()
{
    auto* label = new QLabel;
    label->setProperty("look", QStringLiteral("fieldProblem"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

/// Shows a problem under a field (hidden when there is none).
inline void showProblem(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace sw
