/*
 * Stores remembered passwords in the system keyring through QtKeychain, one entry per user under
 * the service kService. Each job is run to completion inside a local event loop, so every call
 * blocks until the keyring answers. The first use probes the keyring once, and the cached answer
 * gates every later Store, Load and Remove.
 */
#include "objectdb/qt/QtKeychainCredentialStore.h"

#include "foundation/TextCodec.h"

#include <QEventLoop>
#include <QString>
#include <qt6keychain/keychain.h>

namespace vorel {

namespace {

// User names are local 8-bit text; the keyring wants readable keys. A name
// that does not convert back to the same bytes is keyed by its hex digits.
QString KeyOf(std::string_view userName) {
    // A name is used as its UTF-8 text only when converting it back gives the same bytes.
    const std::string utf8 = TextCodec::ToUtf8(userName);
    if (TextCodec::FromUtf8(utf8) == userName)
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const QByteArray bytes(userName.data(), static_cast<qsizetype>(userName.size()));
    // Otherwise the raw bytes become lowercase hex: bytes 0xC1 0xFE give the key "hex:c1fe".
    return QStringLiteral("hex:") + QString::fromLatin1(bytes.toHex());
}

// Runs a keyring job to its end; jobs report asynchronously.
QKeychain::Error Run(QKeychain::Job& job) {
    // The jobs live on the caller's stack, so QtKeychain must not delete them when they finish.
    job.setAutoDelete(false);
    QEventLoop loop;
    // The connection is made before start, so finished ends the loop that exec then runs.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error();
}

} // namespace

bool QtKeychainCredentialStore::Available() {
    // Only the first call probes. Its result, failure included, is kept in available_ for the
    // object's lifetime.
    if (!available_) {
        QKeychain::ReadPasswordJob probe(QString::fromLatin1(kService));
        probe.setKey(QStringLiteral("vorel-keyring-probe"));
        const QKeychain::Error error = Run(probe);
        // A missing probe entry still proves that the keyring answers, so EntryNotFound counts as
        // available.
        available_ = error == QKeychain::NoError || error == QKeychain::EntryNotFound;
    }
    return *available_;
}

bool QtKeychainCredentialStore::Store(std::string_view userName, std::string_view password) {
    if (!Available())
        return false;
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setKey(KeyOf(userName));
    // The password goes in as binary data, so its bytes are stored without any text conversion.
    job.setBinaryData(QByteArray(password.data(), static_cast<qsizetype>(password.size())));
    return Run(job) == QKeychain::NoError;
}

std::optional<std::string> QtKeychainCredentialStore::Load(std::string_view userName) {
    if (!Available())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    job.setKey(KeyOf(userName));
    // Any error, including a missing entry, yields no password.
    if (Run(job) != QKeychain::NoError)
        return std::nullopt;
    const QByteArray data = job.binaryData();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

bool QtKeychainCredentialStore::Remove(std::string_view userName) {
    if (!Available())
        return false;
    QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
    job.setKey(KeyOf(userName));
    const QKeychain::Error error = Run(job);
    // A missing entry counts as removed, so removing a user twice still returns true.
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

} // namespace vorel
