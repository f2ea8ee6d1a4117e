#pragma once

#include "core/color/hct.h"

#include <QLabel>
#include <QTimer>

#include <utility>

namespace sw {

/// The notices at the bottom of a screen: green for success, red for errors, orange for warnings, cyan for
/// rewards. One at a time; each stays for four seconds unless it waits for its action.
class Notices : public QLabel
{
    Q_OBJECT

public:
    enum class Kind
    {
        success,
        error,
        warning,
        reward,
    };

    explicit Notices(QWidget* parent = nullptr);

    /// A kind's background and text colours.
    static std::pair<Argb, Argb> colours(Kind kind);

    void show(Kind kind, const QString& text);

    /// A notice that stays until its action (for example "OK") is pressed or another notice replaces it.
    void showUntilDismissed(Kind kind, const QString& text, const QString& action);

    /// The notice's text without its action.
    QString plainText() const;

    Kind kind() const { return _kind; }

private:
    void paint(Kind kind);

    QTimer _timer;
    Kind _kind = Kind::success;
};

} // namespace sw
