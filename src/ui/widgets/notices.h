#pragma once

#include "core/color/hct.h"

#include <QLabel>
#include <QTimer>

#include <utility>

namespace sw {

/// The notices at the bottom of a screen: green for success, red for errors, orange for warnings, cyan for
/// rewards. One at a time; each stays for four seconds unless it waits for its action. Floated over a screen, they
/// cover its bottom edge instead of pushing its content up.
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

    /// Floats the notices over `host`'s bottom edge, as a snackbar: shown over the content, never taking room from
    /// it, and kept in place as the host resizes.
    void floatOver(QWidget* host);

    /// A kind's background and text colours.
    static std::pair<Argb, Argb> colours(Kind kind);

    void show(Kind kind, const QString& text);

    /// A notice that stays until its action (for example "OK") is pressed or another notice replaces it.
    void showUntilDismissed(Kind kind, const QString& text, const QString& action);

    /// The notice's text without its action.
    QString plainText() const;

    Kind kind() const { return _kind; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paint(Kind kind);
    /// At the host's bottom, centred, at most 640 pixels wide.
    void place();

    QTimer _timer;
    Kind _kind = Kind::success;
};

} // namespace sw
