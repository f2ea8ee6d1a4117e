#pragma once

#include "ui/widgets/notices.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace sw {

class QuestionDialog;

class ProjectListNotifier;
class SelectedProjectId;

/// The confirmation asked before a project is deleted: "Cancel" and a red "Delete" (its accept button).
std::unique_ptr<QuestionDialog> makeDeleteProjectBox(QWidget* parent, const QString& name);

/// The import dialog: a project name and a "Save a Copy as XML" export, read and stored by the project store while
/// the dialog shows its progress; the store's refusals stay in the dialog. With a project id it refreshes that
/// project from a new export instead (the name stays).
class ProjectImportDialog : public QDialog
{
    Q_OBJECT

public:
    ProjectImportDialog(ProjectListNotifier& projects,
                        std::optional<std::string> refreshId = std::nullopt,
                        QWidget* parent = nullptr);

    bool isParsing() const { return _parsing; }

    /// Reads a chosen file (the file button's work; tests call it with a path).
    void readFile(const QString& path);

signals:
    /// The store took the project (its name).
    void imported(const QString& name);

protected:
    void changeEvent(QEvent* event) override;
    void reject() override;

private:
    void retranslate();
    void refresh();
    void add();

    ProjectListNotifier& _projects;
    std::optional<std::string> _refreshId;
    std::optional<std::string> _content;
    QString _fileName;
    bool _parsing = false;

    QLabel* _title;
    QLabel* _nameLabel;
    QLineEdit* _name;
    QPushButton* _file;
    QLabel* _hint;
    QLabel* _error;
    QProgressBar* _progress;
    QLabel* _progressText;
    QPushButton* _cancel;
    QPushButton* _add;
};

/// The row at the top of the Generate tab: which imported project gives the next request its context, importing
/// one, and, for the selected one, deleting, refreshing from a new export and renaming.
class ProjectRow : public QWidget
{
    Q_OBJECT

public:
    ProjectRow(ProjectListNotifier& projects, SelectedProjectId& selected, QWidget* parent = nullptr);

    /// The import dialog while it is open (tests drive it), else null.
    ProjectImportDialog* importDialog() const { return _dialog; }

    void openImport(std::optional<std::string> refreshId = std::nullopt);

signals:
    void notice(sw::Notices::Kind kind, const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retranslate();
    void deleteSelected();
    void renameSelected();
    /// The selected project's name when it is in the list.
    std::optional<QString> selectedName() const;

    ProjectListNotifier& _projects;
    SelectedProjectId& _selected;
    QComboBox* _selector;
    QToolButton* _add;
    QToolButton* _delete;
    QToolButton* _refresh;
    QToolButton* _rename;
    QWidget* _controls;
    ProjectImportDialog* _dialog = nullptr;
};

} // namespace sw
