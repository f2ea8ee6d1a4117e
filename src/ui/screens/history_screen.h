#pragma once

#include "app/models/generation.h"
#include "app/services/generator_service.h"
#include "ui/widgets/notices.h"

#include <QDialog>
#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace sw {

class ClipboardService;
class ProviderContainer;

/// The XML to show for a stored generation and what it holds: the stored XML, else the stored step list converted
/// as the generator converts it (by its top-level key); none when there is neither or the list does not convert.
struct StoredResult
{
    QString xml;
    ClipboardFormat format = ClipboardFormat::steps;
};

std::optional<StoredResult> storedResultOf(const Generation& generation);

/// One past generation in the list: its status, type and time, the prompt in two lines, and the two verdicts.
class HistoryItem : public QFrame
{
    Q_OBJECT

public:
    explicit HistoryItem(const Generation& generation, QWidget* parent = nullptr);

    const Generation& generation() const { return _generation; }

    /// The creation time as shown, "MMM d, yyyy HH:mm", as stored (no change of time zone).
    static QString timeText(const TimePoint& when);

    /// What the badge calls a kind of generation, in the interface's language.
    static QString kindName(GenerationType type);

    /// What the list calls a generation (historyTitleOf, in the interface's language).
    static QString title(const Generation& generation);

signals:
    void opened();
    void rated(sw::Feedback feedback);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void elidePrompt();

    Generation _generation;
    QLabel* _status;
    QLabel* _badge;
    QLabel* _time;
    QLabel* _prompt;
    QToolButton* _up;
    QToolButton* _down;
};

/// The detail of one generation: its prompt and XML, and copying it for FileMaker again in the format it holds; for
/// an explanation, its text as it was shown, and copying it as text.
class GenerationDetailDialog : public QDialog
{
    Q_OBJECT

public:
    GenerationDetailDialog(const Generation& generation, ClipboardService& clipboard, QWidget* parent = nullptr);

    const std::optional<StoredResult>& result() const { return _result; }

signals:
    /// The copy ended (the dialog has closed): whether the XML reached the pasteboard.
    void copied(bool ok);

private:
    ClipboardService& _clipboard;
    std::optional<StoredResult> _result;
    QLabel* _prompt;
    QString _explanation;
    QPlainTextEdit* _xml = nullptr;
    QPushButton* _copy = nullptr;
    QPushButton* _copyText = nullptr;
    QPushButton* _close;
};

/// The signed-in user's past generations, newest first: rating each, opening one to see and copy it again.
class HistoryScreen : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QList<HistoryItem*> items() const;

    /// The detail dialog while it is open, else null.
    GenerationDetailDialog* detail() const { return _detail; }

    void openDetail(const Generation& generation);

    /// How many of the listed generations have no item yet (they are made as the list scrolls to them).
    std::size_t unbuiltCount() const;

signals:
    void closed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retranslate();
    void buildMore();

    ProviderContainer& _container;
    std::vector<Generation> _unbuilt; ///< the list shown; items exist for the first `_built`
    std::size_t _built = 0;
    QToolButton* _back;
    QLabel* _title;
    QToolButton* _refresh;
    QStackedWidget* _pages;
    QWidget* _loading;
    QWidget* _error;
    QLabel* _errorIcon;
    QLabel* _errorText;
    QPushButton* _retry;
    QLabel* _empty;
    QScrollArea* _scroll;
    QWidget* _list;
    QVBoxLayout* _listLayout;
    Notices* _notices;
    GenerationDetailDialog* _detail = nullptr;
};

} // namespace sw
