#include "app/common/keyring_store.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <QTimer>

namespace tw::app {

namespace {

const QString SERVICE = QStringLiteral("Tomewright");

// Runs `job` and waits for it; false when it did not finish in time (the job
// is then left to delete itself whenever it ends).
bool run_job(QKeychain::Job* job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(KeyringSecretStore::KEYRING_TIMEOUT_MS, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        job->setAutoDelete(true);
        return false;
    }
    return true;
}

SecretStore::Status status_of(QKeychain::Error error) {
    if (error == QKeychain::NoError) return SecretStore::Status::Ok;
    if (error == QKeychain::EntryNotFound) return SecretStore::Status::NotFound;
    return SecretStore::Status::Failed;
}

}  // namespace

SecretStore::ReadResult KeyringSecretStore::read(const std::string& account) {
    auto* job = new QKeychain::ReadPasswordJob(SERVICE);
    job->setKey(QString::fromStdString(account));
    if (!run_job(job)) return {Status::Failed, {}, "The keyring did not answer in time"};
    ReadResult out;
    out.status = status_of(job->error());
    if (out.status == Status::Ok) out.secret = job->textData().toStdString();
    if (out.status == Status::Failed) out.error = job->errorString().toStdString();
    delete job;
    return out;
}

SecretStore::Status KeyringSecretStore::write(const std::string& account, const std::string& secret,
                                              std::string* error) {
    auto* job = new QKeychain::WritePasswordJob(SERVICE);
    job->setKey(QString::fromStdString(account));
    job->setTextData(QString::fromStdString(secret));
    if (!run_job(job)) {
        if (error) *error = "The keyring did not answer in time";
        return Status::Failed;
    }
    const Status status = job->error() == QKeychain::NoError ? Status::Ok : Status::Failed;
    if (status != Status::Ok && error) *error = job->errorString().toStdString();
    delete job;
    return status;
}

SecretStore::Status KeyringSecretStore::remove(const std::string& account, std::string* error) {
    auto* job = new QKeychain::DeletePasswordJob(SERVICE);
    job->setKey(QString::fromStdString(account));
    if (!run_job(job)) {
        if (error) *error = "The keyring did not answer in time";
        return Status::Failed;
    }
    const Status status = status_of(job->error());
    if (status == Status::Failed && error) *error = job->errorString().toStdString();
    delete job;
    return status;
}

std::unique_ptr<SecretStore> make_keyring_store() { return std::make_unique<KeyringSecretStore>(); }

}  // namespace tw::app
