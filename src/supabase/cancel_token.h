#pragma once

#include <QObject>

namespace sw::supabase {

/// Held by whoever may stop a request: cancelling aborts the request it was given to (its connection closes) and
/// the request ends with a SupabaseError whose code is "cancelled". One token may serve several requests.
class CancelToken : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void cancel()
    {
        if (!_cancelled) {
            _cancelled = true;
            emit cancelled();
        }
    }

    bool isCancelled() const { return _cancelled; }

signals:
    void cancelled();

private:
    bool _cancelled = false;
};

} // namespace sw::supabase
