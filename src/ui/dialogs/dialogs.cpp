/*
 * Asks for files, text and confirmations through modal dialogs, but lets answers queued beforehand
 * stand in for the user. The asking functions look at the front of one shared queue first and open
 * a dialog only when it yields nothing usable. Answers are consumed in the order they were set, so
 * they must be queued in the order the questions will come.
 */
#include "ui/dialogs/dialogs.h"

#include "ui/dialogs/question_dialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <deque>

namespace sw::dialogs {

namespace {

// One queue for the whole program, created on first use. It has no lock, so questions and prepared
// answers belong on the same thread.
std::deque<Answer>& answers()
{
    static std::deque<Answer> queue;
    return queue;
}

/// The next prepared answer when it is of the kind asked; a prepared answer of another kind is a test's mistake
/// and is dropped so that the next question is not answered out of turn.
template <typename T>
std::optional<T> takeAnswer()
{
    if (answers().empty()) {
        return std::nullopt;
    }
    Answer next = std::move(answers().front());
    answers().pop_front();
    if (T* answer = std::get_if<T>(&next)) {
        return std::move(*answer);
    }
    // With no answer returned, the caller goes on to show the real dialog.
    qWarning("A prepared dialog answer of another kind was dropped");
    return std::nullopt;
}

/// The next prepared answer only when it is of the kind asked; otherwise it stays for the next question.
template <typename T>
std::optional<T> takeIf()
{
    if (answers().empty()) {
        return std::nullopt;
    }
    T* answer = std::get_if<T>(&answers().front());
    if (answer == nullptr) {
        return std::nullopt;
    }
    // Moved out before the pop, because `answer` points into the element that pop_front destroys.
    T taken = std::move(*answer);
    answers().pop_front();
    return taken;
}

/// The file chosen in `dialog`, or "" when it was cancelled.
QString fileOf(const std::unique_ptr<QFileDialog>& dialog)
{
    return dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty() ? dialog->selectedFiles().front()
                                                                                     : QString();
}

// Turns the empty path of a cancelled file dialog into no value.
std::optional<QString> chosen(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

/// A prepared answer to a file or text question, either kind.
std::optional<std::optional<QString>> textAnswer(const QString& proposed)
{
    // The outer optional says whether an answer was prepared, the inner one whether it is a text
    // or a cancellation. takeIf comes first because it leaves a plain text answer queued for
    // takeAnswer below.
    if (std::optional<FromProposal> answer = takeIf<FromProposal>()) {
        return (*answer)(proposed);
    }
    return takeAnswer<std::optional<QString>>();
}

} // namespace

std::optional<QString>
saveFile(QWidget* parent, const QString& title, const QString& proposedPath, const QString& filter)
{
    if (std::optional<std::optional<QString>> answer = textAnswer(proposedPath)) {
        return *answer;
    }
    return chosen(fileOf(makeFileDialog(parent, title, proposedPath, filter, true)));
}

std::optional<QString> openFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    if (std::optional<std::optional<QString>> answer = textAnswer(folder)) {
        return *answer;
    }
    return chosen(fileOf(makeFileDialog(parent, title, folder, filter, false)));
}

std::unique_ptr<QFileDialog>
makeFileDialog(QWidget* parent, const QString& title, const QString& start, const QString& filter, bool forSaving)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, start, filter);
    dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (forSaving) {
        dialog->selectFile(start);
    }
    // Qt's own dialog opens small, with the names cut after a few letters; the system's dialogs size themselves.
    const QWidget* window = parent != nullptr ? parent->window() : nullptr;
    // A window of 1000x700 leaves 920x620, clamped to 900x600; one of 600x400 leaves 520x320,
    // raised to 640x420, which is larger than the window itself.
    const QSize room = window != nullptr ? window->size() - QSize(80, 80) : QSize(900, 600);
    dialog->resize(std::clamp(room.width(), 640, 900), std::clamp(room.height(), 420, 600));
    // The name column takes the spare width and the others fit their contents. Without a view of
    // this name the step is skipped.
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        details->header()->setStretchLastSection(false);
        for (int column = 1; column < details->header()->count(); ++column) {
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    dialog->setViewMode(QFileDialog::Detail);
    return dialog;
}

std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label, const QString& text)
{
    if (std::optional<std::optional<QString>> answer = textAnswer(text)) {
        return *answer;
    }
    // Tells a cancelled input from an accepted empty one: the latter returns an empty string,
    // unlike the file questions, where empty means cancelled.
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    return ok ? std::optional<QString>(typed) : std::nullopt;
}

bool confirm(QMessageBox& box)
{
    // A Decision computes its answer from the box's text. It must be tried with takeIf, since
    // takeAnswer would discard a queued bool.
    if (std::optional<Decision> decide = takeIf<Decision>()) {
        return (*decide)(box.text());
    }
    if (std::optional<bool> answer = takeAnswer<bool>()) {
        return *answer;
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // Closed without a button counts as a refusal.
    if (clicked == nullptr) {
        return false;
    }
    const QMessageBox::ButtonRole role = box.buttonRole(clicked);
    // Destructive buttons such as Discard count as consent too; any other role, Apply included, is
    // a no.
    return role == QMessageBox::AcceptRole || role == QMessageBox::DestructiveRole || role == QMessageBox::YesRole;
}

bool confirm(QuestionDialog& question)
{
    if (std::optional<Decision> decide = takeIf<Decision>()) {
        return (*decide)(question.text());
    }
    if (std::optional<bool> answer = takeAnswer<bool>()) {
        return *answer;
    }
    return question.exec() == QDialog::Accepted;
}

void inform(QuestionDialog& message)
{
    // Only the presence of a bool matters here, not its value. A queued Decision is dropped and
    // the message is shown.
    if (!takeAnswer<bool>()) {
        message.exec();
    }
}

void inform(QMessageBox& box)
{
    if (!takeAnswer<bool>()) {
        box.exec();
    }
}

int run(QDialog& dialog)
{
    if (std::optional<std::function<void(QDialog&)>> answer = takeAnswer<std::function<void(QDialog&)>>()) {
        // Set beforehand so that a prepared function that neither accepts nor rejects the dialog
        // yields Rejected.
        dialog.setResult(QDialog::Rejected);
        (*answer)(dialog);
        return dialog.result();
    }
    return dialog.exec();
}

void setNextAnswer(Answer answer)
{
    // Queuing false and then true makes the next two confirmations answer no, then yes.
    answers().push_back(std::move(answer));
}

void clearAnswers()
{
    // An answer left over would otherwise be taken by the next question asked.
    answers().clear();
}

} // namespace sw::dialogs
