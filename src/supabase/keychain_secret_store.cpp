#include "supabase/keychain_secret_store.h"

#include <QCoro/QCoroSignal>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace sw::supabase {

namespace {

/// Runs a job to its end or the time limit in a loop of its own (the probe at start only); false when it failed or
/// did not finish.
bool runJob(QKeychain::Job& job, int timeoutMs)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return finished && job.error() == QKeychain::NoError;
}

/// Starts a job and waits for it without holding anything up: true when it finished in time without an error.
QCoro::Task<bool> finished(QKeychain::Job* job, int timeoutMs)
{
    job->setAutoDelete(false);
    QPointer<QKeychain::Job> alive(job);
    // Shared with the connection, which may outlive this frame when the job ends after its time limit.
    auto done = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [done] { *done = true; });
    job->start();
    if (!*done) {
        co_await qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(timeoutMs));
    }
    co_return *done&& alive && job->error() == QKeychain::NoError;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : _service(std::move(service))
    , _timeoutMs(timeoutMs)
{}

QCoro::Task<std::optional<std::string>> KeychainSecretStore::read(std::string key)
{
    // Jobs live on the heap: one that outlives its time limit finishes later and must not touch this frame.
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(QString::fromStdString(key));
    job->setInsecureFallback(false);
    std::optional<std::string> value;
    const bool ok = co_await finished(job, _timeoutMs);
    if (ok) {
        value = job->binaryData().toStdString();
    }
    job->deleteLater();
    co_return value;
}

QCoro::Task<bool> KeychainSecretStore::write(std::string key, std::string value)
{
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(QString::fromStdString(key));
    job->setInsecureFallback(false);
    job->setBinaryData(QByteArray::fromStdString(value));
    const bool ok = co_await finished(job, _timeoutMs);
    job->deleteLater();
    co_return ok;
}

QCoro::Task<void> KeychainSecretStore::remove(std::string key)
{
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(QString::fromStdString(key));
    job->setInsecureFallback(false);
    co_await finished(job, _timeoutMs);
    job->deleteLater();
}

bool KeychainSecretStore::answers()
{
    const std::string probe = "stepwright-probe";
    const std::string value = "probe";
    auto* write = new QKeychain::WritePasswordJob(_service);
    write->setKey(QString::fromStdString(probe));
    write->setInsecureFallback(false);
    write->setBinaryData(QByteArray::fromStdString(value));
    bool ok = runJob(*write, _timeoutMs);
    write->deleteLater();
    if (ok) {
        auto* read = new QKeychain::ReadPasswordJob(_service);
        read->setKey(QString::fromStdString(probe));
        read->setInsecureFallback(false);
        ok = runJob(*read, _timeoutMs) && read->binaryData().toStdString() == value;
        read->deleteLater();
    }
    auto* remove = new QKeychain::DeletePasswordJob(_service);
    remove->setKey(QString::fromStdString(probe));
    remove->setInsecureFallback(false);
    runJob(*remove, _timeoutMs);
    remove->deleteLater();
    return ok;
}

std::shared_ptr<SecretStore> openSecretStore(const QString& fileFolder, const QString& service)
{
    if (qEnvironmentVariable("STEPWRIGHT_SECRET_STORE") != QLatin1String("file")) {
        auto keychain = std::make_shared<KeychainSecretStore>(service, 3000);
        if (keychain->answers()) {
            return keychain;
        }
    }
    return std::make_shared<FileSecretStore>(fileFolder);
}

} // namespace sw::supabase
