/*
 * Builds a fixed introduction once and fills in its words and colours separately. The constructor
 * lays out empty labels and keeps pointers to those that change; retranslate() then sets texts,
 * arrows and style sheet together. It runs at the end of construction, on a new balance, and on a
 * change of language or palette.
 */
#include "ui/widgets/welcome_banner.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sw {

WelcomeBanner::WelcomeBanner(QWidget* parent)
    : QFrame(parent)
    , _title(new QLabel)
    , _body(new QLabel)
    , _credits(new QLabel)
{
    setProperty("look", QStringLiteral("welcomeBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(8);
    _title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    _body->setWordWrap(true);
    _credits->setObjectName(QStringLiteral("welcomeCredits"));
    _credits->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(_title);
    layout->addWidget(_body);
    layout->addWidget(_credits);
    auto* steps = new QHBoxLayout;
    steps->setSpacing(6);
    // Makes four numbered steps with an arrow between neighbours, so four labels and three arrows
    // are kept for retranslate(). The circles need no pointer: their numbers stay the same and
    // their colours come from the sheet by object name.
    for (int number = 1; number <= 4; ++number) {
        auto* circle = new QLabel(QString::number(number));
        circle->setAlignment(Qt::AlignCenter);
        circle->setFixedSize(20, 20);
        circle->setObjectName(QStringLiteral("stepNumber"));
        auto* label = new QLabel;
        label->setStyleSheet(QStringLiteral("font-size: 13px;"));
        steps->addWidget(circle);
        steps->addWidget(label);
        _stepLabels.push_back(label);
        if (number < 4) {
            auto* arrow = new QLabel;
            steps->addWidget(arrow);
            _arrows.push_back(arrow);
        }
    }
    steps->addStretch(1);
    layout->addLayout(steps);
    retranslate();
}

void WelcomeBanner::setCredits(long long credits)
{
    // The balance starts at 0 and the constructor has drawn it, so an equal value needs no work.
    if (credits == _balance) {
        return;
    }
    _balance = credits;
    retranslate();
}

void WelcomeBanner::retranslate()
{
    _title->setText(tr("Welcome to Stepwright"));
    _body->setText(tr("Describe a FileMaker script in plain language and get XML ready to paste into Script "
                      "Workspace."));
    _credits->setText(tr("You have %n credit(s) available.", nullptr, static_cast<int>(_balance)));
    // One word for each label made in the constructor, in the same order. The loop below is
    // bounded by the labels, so a fifth step there needs a fifth word here.
    const QString steps[] = {tr("Describe"), tr("Generate"), tr("Copy"), tr("Paste in FM")};
    for (std::size_t i = 0; i < _stepLabels.size(); ++i) {
        _stepLabels[i]->setText(steps[i]);
    }
    const ColorScheme& scheme = activeScheme();
    const QColor primary = QColor::fromRgba(scheme.color(ColorRole::primary));
    QColor half = QColor::fromRgba(scheme.color(ColorRole::onPrimaryContainer));
    // Half transparent, so that the arrows stay fainter than the words they join.
    half.setAlphaF(0.5);
    for (QLabel* arrow : _arrows) {
        arrow->setPixmap(symbolIcon(QStringLiteral("arrow_forward"), half, 14).pixmap(14, 14));
    }
    // The radius of 10px is half the 20 by 20 size fixed in the constructor, which makes the
    // number's background a circle; change both together.
    const QString sheet = QStringLiteral("QLabel#stepNumber { background: %1; color: %2; border-radius: 10px;"
                                         " font-size: 11px; font-weight: 700; }")
                              .arg(primary.name(), QColor::fromRgba(scheme.color(ColorRole::onPrimary)).name());
    if (sheet != styleSheet()) {
        setStyleSheet(sheet); // only on a change: a new sheet sends another palette change
    }
}

void WelcomeBanner::changeEvent(QEvent* event)
{
    // Setting the sheet brings control back here with another palette change; that second pass
    // builds the same sheet and ends there.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
    }
    QFrame::changeEvent(event);
}

} // namespace sw
