#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace vorel {

// The program on the session bus as an MPRIS2 media player, so that headset
// and keyboard media keys reach the playback commands. Without a session bus
// nothing is registered and nothing fails.
class MprisPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.vorel";

    enum class Status { Stopped, Playing, Paused };

    // What the media keys do; an unset command does nothing.
    struct Commands {
        std::function<void()> PlayPause;
        std::function<void()> Play;
        std::function<void()> Pause;
        std::function<void()> Stop;
        std::function<void()> Next;
        std::function<void()> Previous;
        std::function<void()> Raise;
    };

    explicit MprisPlayer(Commands commands, QObject* parent = nullptr);
    ~MprisPlayer() override;

    // Registers the player on bus (the session bus by default). False when
    // the bus is not there or refuses the registration.
    bool Register(QDBusConnection bus = QDBusConnection::sessionBus());
    bool Registered() const { return registered_; }
    // The bus name taken: kServiceName, or with ".instance<pid>" when another
    // program holds it.
    const QString& ServiceName() const { return serviceName_; }

    // Publishes the playback state (PropertiesChanged) and what can be done.
    void SetStatus(Status status);
    Status CurrentStatus() const { return status_; }
    // Whether a paragraph is focused, so that play and next/previous mean
    // something.
    void SetCanPlay(bool canPlay);

    // For the adaptors.
    const Commands& Actions() const { return commands_; }
    bool CanPlay() const { return canPlay_; }
    QString StatusText() const;

private:
    void PublishChanged(const QVariantMap& properties);

    Commands commands_;
    QDBusConnection bus_;
    QString serviceName_;
    Status status_ = Status::Stopped;
    bool canPlay_ = false;
    bool registered_ = false;
};

} // namespace vorel
