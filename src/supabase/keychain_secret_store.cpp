#include "supabase/keychain_secret_store.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace sw::supabase {

namespace {

/// Runs a job to its end or the time limit; false when it failed or did not finish.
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

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : _service(std::move(service))
    , _timeoutMs(timeoutMs)
{}

std::optional<std::string> KeychainSecretStore::read(const std::string& key)
{
    // Jobs live on the heap: one that outlives its time limit finishes later and must not touch this frame.
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(QString::fromStdString(key));
    job->setInsecureFallback(false);
    const bool ok = runJob(*job, _timeoutMs);
    std::optional<std::string> value;
    if (ok) {
        value = job->binaryData().toStdString();
    }
    job->deleteLater();
    return value;
}

bool KeychainSecretStore::write(const std::string& key, const std::string& value)
{
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(QString::fromStdString(key));
    job->setInsecureFallback(false);
    job->setBinaryData(QByteArray::fromStdString(value));
    const bool ok = runJob(*job, _timeoutMs);
    job->deleteLater();
    return ok;
}

void KeychainSecretStore::remove(const std::string& key)
{
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(QString::fromStdString(key));
    job->setInsecureFallback(false);
    runJob(*job, _timeoutMs);
    job->deleteLater();
}

bool KeychainSecretStore::answers()
{
    const std::string probe = "stepwright-probe";
    const std::string value = "probe";
    const bool ok = write(probe, value) && read(probe) == value;
    remove(probe);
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
