#pragma once

#include <QObject>

#include <optional>
#include <string>

namespace sw {

/// The selected project's id: absent at every start, kept in memory only.
class SelectedProjectId : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<std::string>& value() const { return _value; }

    void set(std::optional<std::string> id)
    {
        if (id != _value) {
            _value = std::move(id);
            emit stateChanged();
        }
    }

signals:
    void stateChanged();

private:
    std::optional<std::string> _value;
};

} // namespace sw
