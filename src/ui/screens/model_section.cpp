/*
 * Lets the user pick, test and save the service a model runs on, and keeps the form in step with
 * the stored settings. load() copies the saved state into the fields, choice() and keyToSend()
 * read them back, and test(), save() and refreshModels() send that pair off and handle the answer
 * in a callback. The flag _edited shields unsaved input: while it is set, a change of the stored
 * settings does not reload the form. The flag _clearing marks a key removal that waits for the
 * save, and _busy keeps the test and the save from overlapping.
 */
#include "ui/screens/model_section.h"

#include "app/models/model_preset.h"
#include "app/providers/model_settings_notifier.h"
#include "app/services/local_backend_service.h"
#include "ui/screens/guarded_task.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace sw {
namespace {

/// The name a preset is listed under.
QString presetName(const char* key)
{
    const QString k = QLatin1String(key);
    if (k == QLatin1String("demo")) {
        return ModelSection::tr("Demo (example prompts only)");
    }
    if (k == QLatin1String("openai")) {
        return QStringLiteral("OpenAI");
    }
    if (k == QLatin1String("anthropic")) {
        return QStringLiteral("Anthropic");
    }
    if (k == QLatin1String("ollama")) {
        return QStringLiteral("Ollama");
    }
    if (k == QLatin1String("lmstudio")) {
        return QStringLiteral("LM Studio");
    }
    if (k == QLatin1String("llamacpp")) {
        return ModelSection::tr("llama.cpp server");
    }
    // A key that matches none of the names above ends here too, so a new preset needs its own
    // branch to get its own name.
    return ModelSection::tr("Other (OpenAI-compatible)");
}

} // namespace

ModelSection::ModelSection(ModelSettingsNotifier& settings, QWidget* parent)
    : QFrame(parent)
    , _settings(settings)
    , _heading(new QLabel)
    , _intro(new QLabel)
    , _serviceLabel(new QLabel)
    , _service(new QComboBox)
    , _urlLabel(new QLabel)
    , _url(new QLineEdit)
    , _modelLabel(new QLabel)
    , _model(new QComboBox)
    , _listModels(new QPushButton)
    , _keyLabel(new QLabel)
    , _key(new QLineEdit)
    , _clearKey(new QPushButton)
    , _status(new QLabel)
    , _test(new QPushButton)
    , _save(new QPushButton)
    , _serviceFields(new QWidget)
{
    setObjectName(QStringLiteral("modelSection"));
    setProperty("look", QStringLiteral("card"));
    _heading->setProperty("look", QStringLiteral("cardHeading"));
    _intro->setProperty("look", QStringLiteral("mutedText"));
    _intro->setWordWrap(true);
    for (const ModelPreset& preset : modelPresets()) {
        // The item starts without text and carries the preset's key as data. retranslate() names
        // the items by position, so their order must stay that of modelPresets().
        _service->addItem(QString(), QLatin1String(preset.key));
    }
    _model->setEditable(true);
    // Text typed into the box stays in its edit field and is not added to the list when Enter is
    // pressed.
    _model->setInsertPolicy(QComboBox::NoInsert);
    _key->setEchoMode(QLineEdit::Password);
    // The key goes straight into the field, without passing through an input method's composition.
    _key->setAttribute(Qt::WA_InputMethodEnabled, false);
    _listModels->setProperty("look", QStringLiteral("linkButton"));
    _clearKey->setProperty("look", QStringLiteral("linkButton"));
    _status->setWordWrap(true);
    _status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _status->hide();
    _test->setProperty("look", QStringLiteral("outlinedButton"));
    _save->setProperty("look", QStringLiteral("primaryButton"));
    for (QPushButton* button : {_listModels, _clearKey, _test, _save}) {
        button->setCursor(Qt::PointingHandCursor);
    }
    _serviceLabel->setBuddy(_service);
    _urlLabel->setBuddy(_url);
    _modelLabel->setBuddy(_model);
    _keyLabel->setBuddy(_key);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(6);
    rows->addWidget(_heading);
    rows->addWidget(_intro);
    rows->addWidget(_serviceLabel);
    rows->addWidget(_service);
    auto* fields = new QVBoxLayout(_serviceFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(6);
    fields->addWidget(_urlLabel);
    fields->addWidget(_url);
    auto* modelHead = new QHBoxLayout;
    modelHead->addWidget(_modelLabel, 1);
    modelHead->addWidget(_listModels);
    fields->addLayout(modelHead);
    fields->addWidget(_model);
    auto* keyHead = new QHBoxLayout;
    keyHead->addWidget(_keyLabel, 1);
    keyHead->addWidget(_clearKey);
    fields->addLayout(keyHead);
    fields->addWidget(_key);
    rows->addWidget(_serviceFields);
    rows->addWidget(_status);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_test);
    buttons->addWidget(_save);
    rows->addSpacing(4);
    rows->addLayout(buttons);

    // Run on the user's typing only: textEdited is not emitted for setText(), so load() and
    // presetChosen() can fill the address without marking the form as edited.
    const auto edited = [this] {
        _edited = true;
        retranslate(); // whether a key is held for the address typed
    };
    // activated is emitted for the user's choice and not for setCurrentIndex(), so load() can
    // select the saved service without wiping the model and address through presetChosen().
    connect(_service, &QComboBox::activated, this, [this] {
        _edited = true;
        presetChosen();
    });
    connect(_url, &QLineEdit::textEdited, this, edited);
    // editTextChanged also fires when code changes the text. The focus test tells typing apart
    // from a load or a filled list, which usually happen while the focus is elsewhere.
    connect(_model, &QComboBox::editTextChanged, this, [this] {
        if (_model->hasFocus()) {
            _edited = true;
        }
    });
    // Typing a new key withdraws a pending removal, so the save sends the new key.
    connect(_key, &QLineEdit::textEdited, this, [this] {
        _edited = true;
        _clearing = false;
    });
    connect(_clearKey, &QPushButton::clicked, this, [this] {
        _edited = true;
        // The removal is only noted here and takes effect with the save. Clearing the field below
        // does not emit textEdited, so the handler above does not reset the flag again.
        _clearing = true;
        _key->clear();
        retranslate();
    });
    connect(_listModels, &QPushButton::clicked, this, [this] { refreshModels(); });
    connect(_test, &QPushButton::clicked, this, &ModelSection::test);
    connect(_save, &QPushButton::clicked, this, &ModelSection::save);
    // Settings that change while the form holds unsaved input are ignored here; save() calls
    // load() itself once it has succeeded.
    connect(&_settings, &ModelSettingsNotifier::stateChanged, this, [this] {
        if (!_edited) {
            load();
        }
    });
    // The parts by name, as tests and the screenshot tool find them.
    _service->setObjectName(QStringLiteral("modelService"));
    _url->setObjectName(QStringLiteral("modelBaseUrl"));
    _model->setObjectName(QStringLiteral("modelName"));
    _key->setObjectName(QStringLiteral("modelKey"));
    _clearKey->setObjectName(QStringLiteral("clearModelKey"));
    _listModels->setObjectName(QStringLiteral("listModels"));
    _status->setObjectName(QStringLiteral("modelStatus"));
    _test->setObjectName(QStringLiteral("testModel"));
    _save->setObjectName(QStringLiteral("saveModel"));
    load();
}

// The result carries the preset's provider, not its key, and load() finds the preset again from
// provider and address together. For the demo the address and model keep their defaults, whatever
// the hidden fields still contain.
ModelChoice ModelSection::choice() const
{
    const ModelPreset& preset = modelPreset(_service->currentData().toString());
    ModelChoice choice;
    choice.provider = QLatin1String(preset.provider);
    if (!choice.isDemo()) {
        choice.baseUrl = _url->text().trimmed();
        choice.model = _model->currentText().trimmed();
    }
    return choice;
}

// The three results differ: with an empty field and no removal pending it is nullopt, after
// "Remove key" it is an empty string, and a typed " abc " goes out as "abc". Callers must not
// merge nullopt with the empty string, or an untouched field would delete the saved key.
std::optional<QString> ModelSection::keyToSend() const
{
    if (!_key->text().isEmpty()) {
        return _key->text().trimmed();
    }
    if (_clearing) {
        return QString();
    }
    return std::nullopt;
}

void ModelSection::load()
{
    const ModelSettingsNotifier::State& state = _settings.state();
    // Without a loaded value the fields stay as they are; just the error, if there is one, and the
    // labels are brought up to date.
    if (!state.value) {
        if (state.hasError()) {
            showStatus(false, QString::fromStdString(state.error));
        }
        retranslate();
        return;
    }
    const ModelChoice& saved = *state.value;
    const ModelPreset& preset = presetOf(saved.provider, saved.baseUrl);
    // findData() gives -1 for a key that is not in the list; max() turns that into the first
    // entry, so a service is selected in either case.
    _service->setCurrentIndex(std::max(0, _service->findData(QLatin1String(preset.key))));
    _url->setText(saved.baseUrl);
    _model->setEditText(saved.model);
    // The saved key is not put into the field; retranslate() shows by the placeholder that one is
    // held.
    _key->clear();
    _clearing = false;
    // Reset after the fields are filled, because setEditText() above can set the flag when the
    // model field has the focus.
    _edited = false;
    _serviceFields->setVisible(!saved.isDemo());
    retranslate();
}

void ModelSection::presetChosen()
{
    const ModelPreset& preset = modelPreset(_service->currentData().toString());
    _serviceFields->setVisible(QLatin1String(preset.provider) != QLatin1String("demo"));
    // The usual address of the service; "Other" keeps an address typed for it.
    bool presetAddress = _url->text().trimmed().isEmpty();
    for (const ModelPreset& known : modelPresets()) {
        presetAddress = presetAddress || _url->text().trimmed() == QLatin1String(known.baseUrl);
    }
    if (*preset.baseUrl != '\0' || presetAddress) {
        _url->setText(QLatin1String(preset.baseUrl));
    }
    // Model names and a typed key belong to the service just left, so neither is carried over to
    // the new one.
    _model->clear();
    _model->setEditText(QString());
    _key->clear();
    _clearing = false;
    _status->hide();
    retranslate();
    // A local model server answers at once without a key: its models are offered straight away.
    if (!preset.usesKey && QLatin1String(preset.provider) == QLatin1String("openai")) {
        refreshModels(true);
    }
}

void ModelSection::showStatus(bool ok, const QString& text)
{
    _status->setProperty("look", ok ? QStringLiteral("mutedText") : QStringLiteral("fieldProblem"));
    _status->setText(text);
    _status->setVisible(!text.isEmpty());
    // A style sheet rule that depends on a property is not re-evaluated when the property changes;
    // unpolish and polish make the new look take effect.
    _status->style()->unpolish(_status);
    _status->style()->polish(_status);
}

// The test and the save share this one state, so neither starts while the other waits for its
// answer. Each callback has to release it first, before any early return.
void ModelSection::setBusy(bool busy)
{
    _busy = busy;
    _test->setEnabled(!busy);
    _save->setEnabled(!busy);
}

void ModelSection::test()
{
    if (_busy) {
        return;
    }
    const ModelChoice asked = choice();
    // Answered without a request, and before setBusy(), so there is no busy state to undo.
    if (asked.isDemo()) {
        showStatus(true, tr("The demo needs no connection: it answers the example prompts."));
        return;
    }
    setBusy(true);
    showStatus(true, tr("Testing the connection…"));
    whenDone(this, _settings.service().testModel(asked, keyToSend()), [this](const LocalAnswer& answer) {
        setBusy(false);
        QString text = answer.text;
        // The prefix "ok: " has four characters, so "ok: hello" is shown as "Connected: hello".
        // Other texts are shown as they came.
        if (answer.ok && text.startsWith(QLatin1String("ok: "))) {
            text = tr("Connected: %1").arg(text.mid(4));
        }
        // showStatus() hides the line for an empty text, which would leave the test without a
        // visible result.
        showStatus(answer.ok, text.isEmpty() ? tr("The test failed without a reason.") : text);
    });
}

void ModelSection::save()
{
    if (_busy) {
        return;
    }
    setBusy(true);
    whenDone(this, _settings.save(choice(), keyToSend()), [this](const LocalAnswer& answer) {
        setBusy(false);
        if (!answer.ok) {
            showStatus(false, answer.text);
            emit saved(false, tr("The model settings were not saved."));
            return;
        }
        // Cleared here as well as in load(), because load() returns before its own reset when the
        // notifier holds no value. Until this point the flag keeps a state change during the save
        // from reloading the form; on failure it stays set and the input is kept.
        _edited = false;
        load();
        _status->hide();
        emit saved(true, tr("Model settings saved. New requests use them."));
    });
}

void ModelSection::refreshModels(bool quiet)
{
    // The disabled button doubles as the sign that a listing is under way, so a second one is not
    // started.
    if (!_listModels->isEnabled() || choice().isDemo()) {
        return;
    }
    // Listing leaves the test and the save free: a slow service's list never holds them up.
    _listModels->setEnabled(false);
    if (!quiet) {
        showStatus(true, tr("Asking the service for its models…"));
    }
    whenDone(this, _settings.service().listModels(choice(), keyToSend()), [this, quiet](const LocalAnswer& answer) {
        _listModels->setEnabled(!_busy);
        if (!answer.ok) {
            if (!quiet) {
                showStatus(false, answer.text);
            }
            return;
        }
        // Taken before clear(), which empties the edit text too. Adding items to an empty box
        // selects the first, so the text is set again last: the answer "a\nb\n" gives two names,
        // an empty field then shows "a", and a typed "mine" stays "mine".
        const QString typed = _model->currentText();
        _model->clear();
        const QStringList names = answer.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        _model->addItems(names);
        _model->setEditText(typed.isEmpty() && !names.isEmpty() ? names.first() : typed);
        if (!quiet) {
            showStatus(true,
                       names.isEmpty() ? tr("The service lists no models: type the model's name.")
                                       : tr("Models listed: %1.").arg(names.size()));
        }
    });
}

void ModelSection::retranslate()
{
    _heading->setText(tr("Model"));
    _intro->setText(tr("The service that writes your scripts. The key stays on this computer, in the local "
                       "backend's data folder."));
    _serviceLabel->setText(tr("Service"));
    // Only the texts change, so the selected item and the key stored with each item survive a
    // change of language.
    for (int i = 0; i < _service->count(); ++i) {
        _service->setItemText(i, presetName(modelPresets()[static_cast<std::size_t>(i)].key));
    }
    _urlLabel->setText(tr("Base URL"));
    _modelLabel->setText(tr("Model name"));
    _listModels->setText(tr("List models"));
    _keyLabel->setText(tr("API key"));
    _clearKey->setText(tr("Remove key"));
    _test->setText(tr("Test connection"));
    _save->setText(tr("Save"));
    // Whether a key is held for the service and address in the fields.
    const ModelSettingsNotifier::State& state = _settings.state();
    const ModelChoice now = choice();
    // Both provider and address must match the saved ones, so the hint disappears as soon as
    // another address is typed and returns when the old one is restored. choice() trims the
    // address, so a trailing space makes no difference.
    const bool held = state.value && state.value->hasKey && state.value->provider == now.provider
                      && state.value->baseUrl == now.baseUrl;
    const ModelPreset& preset = modelPreset(_service->currentData().toString());
    if (_clearing) {
        _key->setPlaceholderText(tr("The key is removed when you save"));
    } else if (held) {
        _key->setPlaceholderText(tr("Key saved"));
    } else {
        _key->setPlaceholderText(preset.usesKey ? tr("Paste the service's key")
                                                : tr("Not needed for a local model server"));
    }
    // Offered only when there is a saved key to remove and its removal is not already pending.
    _clearKey->setVisible(held && !_clearing);
    _key->setAccessibleName(_keyLabel->text());
    _url->setPlaceholderText(QStringLiteral("http://127.0.0.1:11434/v1"));
}

void ModelSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QFrame::changeEvent(event);
}

} // namespace sw
