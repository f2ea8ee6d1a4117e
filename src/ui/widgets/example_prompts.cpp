/*
 * Shows a caption above a wrapping row of buttons, one for each entry of prompts(), and emits
 * chosen() with the full prompt when one is clicked. The constructor creates the buttons without
 * text; retranslate() labels them, there and again on a language change. Buttons and labels are
 * matched by position alone.
 */
#include "ui/widgets/example_prompts.h"

#include "ui/widgets/flow_layout.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sw {

ExamplePrompts::ExamplePrompts(QWidget* parent)
    : QWidget(parent)
    , _caption(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    _caption->setProperty("look", QStringLiteral("mutedText"));
    layout->addWidget(_caption);
    auto* chipRow = new FlowLayout(nullptr, 8);
    const QStringList all = prompts();
    for (const QString& prompt : all) {
        auto* chip = new QPushButton;
        chip->setProperty("look", QStringLiteral("chip"));
        chip->setCursor(Qt::PointingHandCursor);
        // The prompt is captured by value, because the list it comes from is gone once the
        // constructor returns.
        connect(chip, &QPushButton::clicked, this, [this, prompt] { emit chosen(prompt); });
        chipRow->addWidget(chip);
        _chips.push_back(chip);
    }
    layout->addLayout(chipRow);
    retranslate();
}

QStringList ExamplePrompts::prompts()
{
    return {
        QStringLiteral(
            "Create a script that loops through all found records and sets the Status field to \"Reviewed\""),
        QStringLiteral("Create a script that duplicates the current record with error handling and shows a dialog on "
                       "success or failure"),
        QStringLiteral("Find all invoices where Status = \"Unpaid\" and export them to a PDF on the desktop"),
        QStringLiteral("Show a custom dialog asking the user to Approve or Reject, then set the Status field based on "
                       "their choice"),
    };
}

void ExamplePrompts::retranslate()
{
    _caption->setText(tr("Try an example:"));
    const QString labels[] = {
        tr("Loop through records"), tr("Error handling"), tr("Find and export"), tr("Dialog with choices")};
    // The loop runs over the buttons, not the labels: a fifth prompt without a fifth label would
    // read past the end of the array. Both lists must change together and keep the same order.
    for (std::size_t i = 0; i < _chips.size(); ++i) {
        _chips[i]->setText(labels[i]);
    }
}

void ExamplePrompts::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
