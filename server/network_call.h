#pragma once

// What the providers that call a model service over HTTP share: a call that ends its reply when destroyed, and the
// text of a failed reply.

#include "core/backend/function_contract.h"
#include "provider.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>
#include <string>

namespace sw::server {

/// A service's base URL as requests are built on it: without trailing slashes, and for Anthropic's API (whose paths
/// all begin with /v1) without a final "/v1".
inline QString serviceBase(QString baseUrl, bool anthropic)
{
    while (baseUrl.endsWith(QLatin1Char('/'))) {
        baseUrl.chop(1);
    }
    if (anthropic && baseUrl.endsWith(QLatin1String("/v1"))) {
        baseUrl.chop(3);
    }
    return baseUrl;
}

/// The reply a call is waiting for now (a retry replaces it).
using ReplySlot = std::shared_ptr<QPointer<QNetworkReply>>;

class NetworkCall : public ProviderCall
{
public:
    explicit NetworkCall(ReplySlot slot, std::shared_ptr<void> keep = {})
        : _slot(std::move(slot))
        , _keep(std::move(keep))
    {}

    ~NetworkCall() override
    {
        if (QNetworkReply* reply = *_slot) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }

private:
    ReplySlot _slot;
    std::shared_ptr<void> _keep;
};

inline std::string replyError(QNetworkReply* reply, const QByteArray& body)
{
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        return "The model did not answer in time.";
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0) {
        return backend::modelRefusal(status,
                                     std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                                     reply->rawHeader("retry-after").toStdString());
    }
    return "The model server could not be reached: " + reply->errorString().toStdString();
}

} // namespace sw::server
