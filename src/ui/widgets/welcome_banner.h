#pragma once

#include <QFrame>

#include <vector>

class QLabel;

namespace sw {

/// What the Generate tab shows before its first result: a short introduction, the balance and the four steps of
/// the work (describe, generate, copy, paste in FileMaker).
class WelcomeBanner : public QFrame
{
    Q_OBJECT

public:
    explicit WelcomeBanner(QWidget* parent = nullptr);

    void setCredits(long long credits);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    long long _balance = 0;
    QLabel* _title;
    QLabel* _body;
    QLabel* _credits;
    std::vector<QLabel*> _stepLabels;
    std::vector<QLabel*> _arrows;
};

} // namespace sw
