#pragma once

#include <QFrame>

class QLabel;

namespace sw {

/// A failure shown in the error colours with its icon, hidden while there is none. Its text label carries
/// `textName` as object name, the banner itself `textName` + "Banner".
class ErrorBanner : public QFrame
{
    Q_OBJECT

public:
    explicit ErrorBanner(const QString& textName, QWidget* parent = nullptr);

    /// Shows `message`, or hides the banner when `shown` is false.
    void setMessage(bool shown, const QString& message);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcon();

    QLabel* _icon;
    QLabel* _text;
};

} // namespace sw
