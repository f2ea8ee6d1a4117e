#pragma once

#include <QFrame>

class QLabel;

namespace sw {

/// The credit balance in the title bar: a bolt and "n credits", red below 1, orange from 1 to 5, green from 6.
class UsageIndicator : public QFrame
{
    Q_OBJECT

public:
    explicit UsageIndicator(QWidget* parent = nullptr);

    void setCredits(long long credits);

    long long credits() const { return _credits; }

    /// The colour the balance is shown in: red below 1, orange from 1 to 5, green from 6 (lighter on dark).
    static QColor colourFor(long long credits, bool dark = false);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    long long _credits = 0;
    QLabel* _icon;
    QLabel* _label;
};

} // namespace sw
