#pragma once

#include <QLabel>
#include <QTimer>

namespace sw {

/// The notices at the bottom of a screen: green for success, red for errors, orange for warnings. One at a time;
/// each stays for four seconds.
class Notices : public QLabel
{
    Q_OBJECT

public:
    enum class Kind
    {
        success,
        error,
        warning,
    };

    explicit Notices(QWidget* parent = nullptr);

    void show(Kind kind, const QString& text);

    Kind kind() const { return _kind; }

private:
    QTimer _timer;
    Kind _kind = Kind::success;
};

} // namespace sw
