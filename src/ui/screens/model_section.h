#pragma once

#include <QFrame>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sw {

class ModelSettingsNotifier;
struct ModelChoice;

/// The settings' "Model" card, on the local backend only: which service writes the scripts (the demo, OpenAI,
/// Anthropic, a local model server such as Ollama, LM Studio or llama.cpp, or another OpenAI-compatible address),
/// its address, the model (listed by the service where it can), and its key, typed hidden and never shown again
/// ("Key saved"; clearable). "Test connection" asks the service as the fields stand; "Save" stores them in the
/// local backend's data folder, where a running backend takes them at its next request.
class ModelSection : public QFrame
{
    Q_OBJECT

public:
    explicit ModelSection(ModelSettingsNotifier& settings, QWidget* parent = nullptr);

    /// What the fields say now.
    ModelChoice choice() const;

    /// The key as it is to be sent: nothing keeps the saved one, a text replaces it (empty: cleared).
    std::optional<QString> keyToSend() const;

    /// What "Test connection", "Save" and the list's refresh do.
    void test();
    void save();
    void refreshModels(bool quiet = false);

signals:
    /// A sentence for the screen's notices (success or failure).
    void saved(bool ok, const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    /// The fields from the saved settings (when they change, and while nothing was edited).
    void load();
    void presetChosen();
    void showStatus(bool ok, const QString& text);
    void setBusy(bool busy);

    ModelSettingsNotifier& _settings;
    QLabel* _heading;
    QLabel* _intro;
    QLabel* _serviceLabel;
    QComboBox* _service;
    QLabel* _urlLabel;
    QLineEdit* _url;
    QLabel* _modelLabel;
    QComboBox* _model;
    QPushButton* _listModels;
    QLabel* _keyLabel;
    QLineEdit* _key;
    QPushButton* _clearKey;
    QLabel* _status;
    QPushButton* _test;
    QPushButton* _save;
    QWidget* _serviceFields;
    bool _clearing = false;
    bool _edited = false;
    bool _busy = false;
};

} // namespace sw
