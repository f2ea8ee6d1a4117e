#pragma once

#include "supabase/result.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace sw {

/// Waits for a request's result and hands it to `done` on the screen; once the screen has gone nothing is touched.
template <typename T, typename Done>
void whenDone(QWidget* screen, QCoro::Task<T> task, Done done)
{
    [](QPointer<QWidget> guard, QCoro::Task<T> task, Done done) -> QCoro::Task<void> {
        const T result = co_await std::move(task);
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
