/*
 * Holds the playback state that is published over MPRIS, and registers the player object with its
 * two adaptors on a D-Bus connection. The status and CanPlay setters send PropertiesChanged only
 * after Register has succeeded, and the destructor undoes a registration.
 */
#include "audio/qt/MprisPlayer.h"

#include "audio/qt/MprisAdaptors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace vorel {

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

MprisPlayer::MprisPlayer(Commands commands, QObject* parent)
    : QObject(parent), commands_(std::move(commands)), bus_(QStringLiteral("vorel-mpris-none")) {
    // Both adaptors are parented to this object and are deleted with it.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisPlayer::~MprisPlayer() {
    if (!registered_)
        return;
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    bus_.unregisterService(serviceName_);
}

bool MprisPlayer::Register(QDBusConnection bus) {
    if (registered_ || !bus.isConnected())
        return false;
    const QString path = QString::fromLatin1(kObjectPath);
    // The object is exported first, so the service name is claimed only once there is something to
    // serve.
    if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors))
        return false;
    QString name = QString::fromLatin1(kServiceName);
    if (!bus.registerService(name)) {
        // If the plain name is taken, the name is retried with the process id appended, for
        // example .instance4321 for pid 4321.
        name += QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            // Neither name could be claimed, so the object is withdrawn and nothing stays half
            // registered.
            bus.unregisterObject(path);
            return false;
        }
    }
    bus_ = bus;
    serviceName_ = name;
    registered_ = true;
    return true;
}

QString MprisPlayer::StatusText() const {
    switch (status_) {
    case Status::Playing:
        return QStringLiteral("Playing");
    case Status::Paused:
        return QStringLiteral("Paused");
    case Status::Stopped:
        break;
    }
    // Stopped breaks out of the switch and shares this final return with any value outside the
    // enum.
    return QStringLiteral("Stopped");
}

void MprisPlayer::SetStatus(Status status) {
    if (status == status_)
        return;
    status_ = status;
    // CanPause is published together with the status, because the adaptor derives it from the
    // Playing state.
    PublishChanged({{QStringLiteral("PlaybackStatus"), StatusText()},
                    {QStringLiteral("CanPause"), status_ == Status::Playing}});
}

void MprisPlayer::SetCanPlay(bool canPlay) {
    if (canPlay == canPlay_)
        return;
    canPlay_ = canPlay;
    // CanGoNext and CanGoPrevious are published with CanPlay, because the adaptor reads both of
    // them from CanPlay.
    PublishChanged({{QStringLiteral("CanPlay"), canPlay_},
                    {QStringLiteral("CanGoNext"), canPlay_},
                    {QStringLiteral("CanGoPrevious"), canPlay_}});
}

void MprisPlayer::PublishChanged(const QVariantMap& properties) {
    if (!registered_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface name, the changed values and an empty list of
    // invalidated names.
    signal << kPlayerInterface << properties << QStringList{};
    bus_.send(signal);
}

} // namespace vorel
