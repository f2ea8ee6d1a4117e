/*
 * Shows the project selector with its add, refresh, rename and delete buttons, and the dialog that
 * imports a schema from an XML file. ProjectRow draws itself from two shared objects, the project
 * list and the selected id: user actions change those, and their stateChanged signals lead back to
 * refresh(), which rebuilds the selector. The import dialog works in two steps: readFile() decodes
 * the chosen file into _content, then add() hands a copy to the list notifier in a coroutine and
 * waits. While _parsing is set the dialog can be neither cancelled nor started again. Outcomes
 * reach the user as notice signals or as the dialog's error line.
 */
#include "ui/screens/project_row.h"

#include "app/providers/project_list_notifier.h"
#include "app/providers/selected_project_id.h"
#include "core/text/export_decoding.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/question_dialog.h"
#include "ui/screens/guarded_task.h"
#include "ui/screens/screen_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sw {

// Builds the question without showing it; the caller owns the box and runs it. The texts go
// through ProjectRow::tr because a free function has no translation context of its own.
std::unique_ptr<QuestionDialog> makeDeleteProjectBox(QWidget* parent, const QString& name)
{
    return std::make_unique<QuestionDialog>(parent,
                                            ProjectRow::tr("Delete"),
                                            ProjectRow::tr("Delete project \"%1\"?").arg(name),
                                            ProjectRow::tr("Cancel"),
                                            ProjectRow::tr("Delete"),
                                            QuestionDialog::Action::destructive);
}

ProjectImportDialog::ProjectImportDialog(ProjectListNotifier& projects,
                                         std::optional<std::string> refreshId,
                                         QWidget* parent)
    : QDialog(parent)
    , _projects(projects)
    , _refreshId(std::move(refreshId))
    , _title(new QLabel)
    , _nameLabel(new QLabel)
    , _name(new QLineEdit)
    , _file(new QPushButton)
    , _hint(new QLabel)
    , _error(new QLabel)
    , _progress(new QProgressBar)
    , _progressText(new QLabel)
    , _cancel(new QPushButton)
    , _add(new QPushButton)
{
    setObjectName(QStringLiteral("projectImportDialog"));
    setModal(true);
    setFixedWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    _title->setProperty("look", QStringLiteral("dialogTitle"));
    layout->addWidget(_title);
    layout->addWidget(_nameLabel);
    layout->addWidget(_name);
    _nameLabel->setBuddy(_name);
    // A project id to refresh means the project already has a name, so the name field is hidden
    // and add() does not require it.
    _nameLabel->setVisible(!_refreshId);
    _name->setVisible(!_refreshId);
    _file->setProperty("look", QStringLiteral("outlinedButton"));
    layout->addWidget(_file);
    _hint->setProperty("look", QStringLiteral("mutedText"));
    _hint->setWordWrap(true);
    layout->addWidget(_hint);
    _error->setProperty("look", QStringLiteral("fieldProblem"));
    _error->setWordWrap(true);
    _error->hide();
    layout->addWidget(_error);
    // A range of 0 to 0 makes the bar a moving busy indicator until the first progress report
    // arrives.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(6);
    layout->addWidget(_progress);
    _progressText->setProperty("look", QStringLiteral("mutedText"));
    layout->addWidget(_progressText);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel->setProperty("look", QStringLiteral("linkButton"));
    _add->setProperty("look", QStringLiteral("primaryButton"));
    actions->addWidget(_cancel);
    actions->addWidget(_add);
    layout->addLayout(actions);

    connect(_name, &QLineEdit::textChanged, this, &ProjectImportDialog::refresh);
    connect(_cancel, &QPushButton::clicked, this, &ProjectImportDialog::reject);
    connect(_add, &QPushButton::clicked, this, &ProjectImportDialog::add);
    connect(_file, &QPushButton::clicked, this, [this] {
        // Nothing happens when the file dialog is cancelled: a file read earlier stays selected.
        if (const std::optional<QString> path =
                dialogs::openFile(this, tr("Select XML file"), dialogStartFolder(), tr("XML files (*.xml)"))) {
            rememberDialogFolder(*path);
            readFile(*path);
        }
    });
    connect(&_projects, &ProjectListNotifier::importProgress, this, [this](ParsePhase, double fraction) {
        // The notifier is shared, so its progress signals can concern work this dialog did not
        // start; they are dropped unless it is parsing itself.
        if (_parsing) {
            _progress->setRange(0, 1000);
            // The fraction is clamped first, then scaled: 0.42 becomes 420, and 1.3 becomes 1000.
            _progress->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
        }
    });
    retranslate();
    // Sets the starting state: the error and the progress bar are hidden, and the add button is
    // disabled since no file has been read.
    refresh();
    // The parts by name, as tests and the screenshot tool find them.
    _error->setObjectName(QStringLiteral("errorLabel"));
    _name->setObjectName(QStringLiteral("nameField"));
    _file->setObjectName(QStringLiteral("fileButton"));
    _add->setObjectName(QStringLiteral("addButton"));
    _cancel->setObjectName(QStringLiteral("cancelButton"));
}

// The members are assigned after the last piece has been decoded, so a file that fails to open or
// breaks off midway leaves the previous content and file name in place and just shows the error.
void ProjectImportDialog::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        _error->setText(tr("Error reading file: %1").arg(file.errorString()));
        refresh();
        return;
    }
    // Decoded as it is read: an export can be hundreds of megabytes, and its bytes are never held whole beside
    // its text.
    ExportDecoder decoder;
    decoder.reserveFor(static_cast<std::size_t>(std::max<qint64>(0, file.size())));
    // Four mebibytes (4 << 20 is 4,194,304 bytes), left uninitialised because read() overwrites
    // them. Only the count read() reports is passed on, so stale bytes after a short piece are not
    // decoded.
    QByteArray piece(4 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), piece.size());
        // A negative count is an error and zero is the end of the file; the two must stay apart,
        // or a broken read would pass for a complete export.
        if (read < 0) {
            _error->setText(tr("Error reading file: %1").arg(file.errorString()));
            refresh();
            return;
        }
        if (read == 0) {
            break;
        }
        decoder.add(std::string_view(piece.constData(), static_cast<std::size_t>(read)));
    }
    _content = decoder.finish();
    _fileName = QFileInfo(path).fileName();
    _error->clear();
    // A name that is already there is kept. Otherwise "Shop.xml" suggests "Shop"; the match is
    // case-sensitive, so "Shop.XML" stays whole, and each ".xml" in the name is removed, not just
    // the last.
    if (_name->text().isEmpty()) {
        QString name = _fileName;
        _name->setText(name.remove(QStringLiteral(".xml")));
    }
    retranslate();
    refresh();
}

void ProjectImportDialog::add()
{
    // The same conditions refresh() uses to enable the button, checked again so that a call by
    // another route cannot start without content or a second time.
    if (!_content || (!_refreshId && _name->text().isEmpty()) || _parsing) {
        return;
    }
    _parsing = true;
    _error->clear();
    _progress->setRange(0, 0);
    refresh();
    // The coroutine outlives this call, and the lambda object is gone once it first suspends.
    // Everything it needs is therefore passed as a parameter, which is copied or moved into the
    // coroutine's frame, and nothing is captured. The content is copied from _content, so the user
    // can try again after an error without choosing the file anew.
    [](QPointer<ProjectImportDialog> self,
       ProjectListNotifier* projects,
       std::optional<std::string> refreshId,
       std::string content,
       std::string name) -> QCoro::Task<void> {
        // One co_await per statement: GCC 12 miscompiles awaits in the arms of a conditional expression.
        UploadResult result;
        if (refreshId) {
            result = co_await projects->refreshProject(*refreshId, std::move(content));
        } else {
            result = co_await projects->uploadDdr(std::move(content), std::move(name));
        }
        // The dialog can be destroyed during the wait, for instance with its parent; the QPointer
        // is then null and no member may be touched.
        if (!self) {
            co_return;
        }
        // Reset before refresh(), which derives the enabled buttons and the visible progress bar
        // from it.
        self->_parsing = false;
        if (result.error) {
            self->_error->setText(QString::fromStdString(*result.error));
            self->refresh();
            co_return;
        }
        const QString added = result.project ? QString::fromStdString(result.project->name) : QString();
        // accept() makes ProjectRow drop its pointer to the dialog. Deletion on close is deferred
        // to the event loop, so the signal can still be emitted afterwards.
        self->accept();
        if (result.project) {
            emit self->imported(added);
        }
    }(this, &_projects, _refreshId, *_content, _name->text().trimmed().toStdString());
}

// Cancel, Escape and the window's close button all end here in QDialog, so this one test keeps the
// dialog open while an import runs.
void ProjectImportDialog::reject()
{
    if (!_parsing) {
        QDialog::reject();
    }
}

// Derives the state of the controls from _parsing, _content, the name and the error text. It has
// to be called after a change to one of them; the name field does so through textChanged.
void ProjectImportDialog::refresh()
{
    _file->setEnabled(!_parsing);
    _cancel->setEnabled(!_parsing);
    _add->setEnabled(_content.has_value() && (_refreshId || !_name->text().isEmpty()) && !_parsing);
    _error->setVisible(!_error->text().isEmpty());
    _progress->setVisible(_parsing);
    _progressText->setVisible(_parsing);
}

void ProjectImportDialog::retranslate()
{
    setWindowTitle(_refreshId ? tr("Refresh Schema") : tr("Import Schema"));
    _title->setText(windowTitle());
    _nameLabel->setText(tr("Project name"));
    _name->setPlaceholderText(tr("My FileMaker Solution"));
    // A long name is cut in its middle, where it says least; the whole of it is in the tooltip.
    constexpr int room = 400 - 2 * 24 - 2 * 18 - 16; // the dialog's fixed width, its margins and the button's padding
    // The room works out at 300 pixels: 400 less 48, 36 and 16. The text is measured with the
    // button's own font.
    _file->setText(_fileName.isEmpty() ? tr("Select XML file")
                                       : _file->fontMetrics().elidedText(_fileName, Qt::ElideMiddle, room));
    _file->setToolTip(_fileName);
    _file->setIcon(
        symbolIcon(QStringLiteral("upload_file"), QColor::fromRgba(activeScheme().color(ColorRole::primary))));
    _hint->setText(tr("In FileMaker: File \u2192 Save a Copy as XML"));
    _progressText->setText(tr("Parsing schema..."));
    _cancel->setText(tr("Cancel"));
    _add->setText(_refreshId ? tr("Refresh project") : tr("Add project..."));
}

void ProjectImportDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QDialog::changeEvent(event);
}

ProjectRow::ProjectRow(ProjectListNotifier& projects, SelectedProjectId& selected, QWidget* parent)
    : QWidget(parent)
    , _projects(projects)
    , _selected(selected)
    , _selector(new QComboBox)
    , _add(makeIconButton())
    , _delete(makeIconButton())
    , _refresh(makeIconButton())
    , _rename(makeIconButton())
    , _controls(new QWidget)
{
    setObjectName(QStringLiteral("projectRow"));
    setMinimumHeight(40);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The controls sit in a widget of their own so that refresh() can hide them together while the
    // row itself keeps its minimum height.
    outer->addWidget(_controls);
    auto* layout = new QHBoxLayout(_controls);
    layout->setContentsMargins(0, 0, 0, 0);
    _selector->setObjectName(QStringLiteral("projectSelector"));
    layout->addWidget(_selector, 1);
    for (QToolButton* button : {_add, _refresh, _rename, _delete}) {
        layout->addWidget(button);
    }
    // activated comes from the user's choice only, so the setCurrentIndex() in refresh() does not
    // write the selection back and start a loop.
    connect(_selector, &QComboBox::activated, this, [this](int index) {
        const QString id = _selector->itemData(index).toString();
        // The entry "No project" carries an empty id, which becomes nullopt here, the selection's
        // value for nothing chosen.
        _selected.set(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
    });
    connect(_add, &QToolButton::clicked, this, [this] { openImport(); });
    connect(_delete, &QToolButton::clicked, this, &ProjectRow::deleteSelected);
    connect(_refresh, &QToolButton::clicked, this, [this] {
        if (_selected.value() && selectedName()) {
            openImport(_selected.value());
        }
    });
    connect(_rename, &QToolButton::clicked, this, &ProjectRow::renameSelected);
    connect(&_projects, &ProjectListNotifier::stateChanged, this, &ProjectRow::refresh);
    connect(&_selected, &SelectedProjectId::stateChanged, this, &ProjectRow::refresh);
    // Ends with refresh(), so the row shows the present list and selection without waiting for a
    // first signal.
    retranslate();
    // The parts by name, as tests and the screenshot tool find them.
    _refresh->setObjectName(QStringLiteral("refreshButton"));
    _add->setObjectName(QStringLiteral("addButton"));
    _delete->setObjectName(QStringLiteral("deleteButton"));
    _rename->setObjectName(QStringLiteral("renameButton"));
}

// Gives nullopt when nothing is selected, when the list has no data, and when the selected id is
// not in the list. The button handlers use it as their check before they act on the selection.
std::optional<QString> ProjectRow::selectedName() const
{
    const ProjectListNotifier::State& state = _projects.state();
    if (!_selected.value() || !state.hasData() || !state.value) {
        return std::nullopt;
    }
    for (const UserProject& project : *state.value) {
        if (project.id == *_selected.value()) {
            return QString::fromStdString(project.name);
        }
    }
    return std::nullopt;
}

void ProjectRow::openImport(std::optional<std::string> refreshId)
{
    // One import dialog at a time: the pointer is set here and cleared by the finished handler
    // below.
    if (_dialog != nullptr) {
        return;
    }
    // Read before refreshId is moved into the dialog; the handler needs it later to choose between
    // the two sentences.
    const bool refreshing = refreshId.has_value();
    _dialog = new ProjectImportDialog(_projects, std::move(refreshId), this);
    _dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(_dialog, &ProjectImportDialog::imported, this, [this, refreshing](const QString& name) {
        emit notice(Notices::Kind::success,
                    refreshing ? tr("Project refreshed: %1").arg(name) : tr("Project added: %1").arg(name));
    });
    connect(_dialog, &QDialog::finished, this, [this] { _dialog = nullptr; });
    // open() returns at once, so the result arrives through the signals connected above, which is
    // why they are connected first.
    _dialog->open();
}

void ProjectRow::deleteSelected()
{
    const std::optional<QString> name = selectedName();
    // The box is a temporary that lives until the condition has been evaluated, long enough for
    // the question to be answered.
    if (!name || !dialogs::confirm(*makeDeleteProjectBox(this, *name))) {
        return;
    }
    whenDone(this, _projects.deleteProject(*_selected.value()), [this](const supabase::Result<void>& result) {
        // Only a failure is reported from here; a changed list reaches the row through the
        // notifier's stateChanged.
        if (!result.ok()) {
            emit notice(Notices::Kind::error,
                        QStringLiteral("Error deleting project: ") + QString::fromStdString(result.error().what()));
        }
    });
}

void ProjectRow::renameSelected()
{
    const std::optional<QString> name = selectedName();
    if (!name) {
        return;
    }
    const std::optional<QString> typed = dialogs::askText(this, tr("Rename project"), tr("Project name"), *name);
    // A cancelled dialog and a blank name both become nullopt, and " Shop " becomes "Shop".
    // Together with the comparison below, no request is sent unless the name really changes.
    const std::optional<QString> renamed =
        typed && !typed->trimmed().isEmpty() ? std::optional<QString>(typed->trimmed()) : std::nullopt;
    if (!renamed || *renamed == *name) {
        return;
    }
    whenDone(this,
             _projects.renameProject(*_selected.value(), renamed->toStdString()),
             [this](const supabase::Result<void>& result) {
                 if (!result.ok()) {
                     emit notice(
                         Notices::Kind::error,
                         tr("Could not rename the project: %1").arg(QString::fromStdString(result.error().what())));
                 }
             });
}

void ProjectRow::refresh()
{
    const ProjectListNotifier::State& state = _projects.state();
    // While the list loads or has failed the row keeps its height and shows nothing.
    _controls->setVisible(state.hasData());
    if (!state.hasData()) {
        return;
    }
    // The selector is rebuilt from scratch each time, so the selected entry has to be found again
    // by its id.
    _selector->clear();
    _selector->addItem(tr("No project"), QString());
    int current = 0;
    for (const UserProject& project : state.value.value_or(std::vector<UserProject>{})) {
        _selector->addItem(QString::fromStdString(project.name), QString::fromStdString(project.id));
        if (_selected.value() && *_selected.value() == project.id) {
            // The entry just added is the last one. With projects A and B and B selected, the
            // count is 3 after adding B, so the index is 2; without a match it stays 0, "No
            // project".
            current = _selector->count() - 1;
        }
    }
    _selector->setCurrentIndex(current);
    const bool chosen = _selected.value().has_value();
    _delete->setVisible(chosen);
    _refresh->setVisible(chosen);
    _rename->setVisible(chosen);
}

void ProjectRow::retranslate()
{
    const QColor colour = QColor::fromRgba(activeScheme().color(ColorRole::onSurfaceVariant));
    _add->setIcon(symbolIcon(QStringLiteral("add"), colour));
    _add->setToolTip(tr("Add project..."));
    _delete->setIcon(symbolIcon(QStringLiteral("delete"), colour));
    _delete->setToolTip(tr("Delete"));
    _refresh->setIcon(symbolIcon(QStringLiteral("refresh"), colour));
    _refresh->setToolTip(tr("Refresh from a new export..."));
    _rename->setIcon(symbolIcon(QStringLiteral("edit"), colour));
    _rename->setToolTip(tr("Rename..."));
    for (QToolButton* button : {_add, _delete, _refresh, _rename}) {
        // The buttons show only icons, so a screen reader gets the tooltip as their name; this
        // must follow the setting of the tooltips.
        button->setAccessibleName(button->toolTip());
    }
    _selector->setAccessibleName(tr("Project"));
    // The entry "No project" is a translated text inside the selector, so the list is rebuilt as
    // well.
    refresh();
}

void ProjectRow::changeEvent(QEvent* event)
{
    // A palette change matters too, because the icons are drawn in a colour of the active scheme
    // and have to be made again when it changes.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
