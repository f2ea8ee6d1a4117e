#pragma once

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace sw {

/// Four ready-made prompts under an empty prompt field; choosing one hands its prompt (English in every language)
/// to the screen.
class ExamplePrompts : public QWidget
{
    Q_OBJECT

public:
    explicit ExamplePrompts(QWidget* parent = nullptr);

    /// The prompts, in order.
    static QStringList prompts();

    const std::vector<QPushButton*>& chips() const { return _chips; }

signals:
    void chosen(const QString& prompt);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* _caption;
    std::vector<QPushButton*> _chips;
};

} // namespace sw
