#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QDialog;
class QFileDialog;
class QMessageBox;
class QWidget;

namespace sw {
class QuestionDialog;
}

/// Every question the application puts to the person goes through here, so that a test can answer it in advance
/// instead of a window waiting for a click. Without a prepared answer the ordinary dialog is shown.
namespace sw::dialogs {

/// A file to write, starting at `proposedPath`; none when cancelled.
std::optional<QString>
saveFile(QWidget* parent, const QString& title, const QString& proposedPath, const QString& filter);

/// A file to read; none when cancelled.
std::optional<QString> openFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter);

/// The dialog `openFile` and `saveFile` show where the system has none of its own: sized to the window it serves
/// (at most 900 x 600) with the name column wide enough for long names.
std::unique_ptr<QFileDialog>
makeFileDialog(QWidget* parent, const QString& title, const QString& start, const QString& filter, bool forSaving);

/// A line of text, `text` given as the start; none when cancelled.
std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label, const QString& text);

/// Whether the box was closed by its accept or destructive button.
bool confirm(QMessageBox& box);

/// Whether the question was answered with its action.
bool confirm(QuestionDialog& question);

/// Shows a message until it is acknowledged (a prepared answer of either decision acknowledges it).
void inform(QuestionDialog& message);

/// Shows a message until it is acknowledged (a prepared answer of either decision acknowledges it).
void inform(QMessageBox& box);

/// Runs a dialog of our own to its end and gives its result (QDialog::Accepted or Rejected).
int run(QDialog& dialog);

/// A file or text question answered from what the application proposed (the path, the folder, the text).
using FromProposal = std::function<std::optional<QString>(const QString& proposed)>;

/// A confirmation decided on the question's text.
using Decision = std::function<bool(const QString& question)>;

/// An answer prepared by a test: a path or text (none: cancelled) for the file and text questions, or one worked
/// out from the proposal; a decision for a confirmation, given or taken on its question; or something to do with a
/// dialog of our own while it is open (its result is what it is left with).
using Answer = std::variant<std::optional<QString>, FromProposal, bool, Decision, std::function<void(QDialog&)>>;

/// Queues the answer to the next question asked; answers are taken in the order they were given.
void setNextAnswer(Answer answer);

/// Drops answers no question took (between tests).
void clearAnswers();

} // namespace sw::dialogs
