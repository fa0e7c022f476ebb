/*
 * Implements the two D-Bus adaptors by forwarding to MprisPlayer: the properties read its state,
 * and the slots run the matching command from its Actions.
 */
#include "audio/qt/MprisAdaptors.h"

#include "audio/qt/MprisPlayer.h"

namespace vorel {

namespace {

// An empty command is skipped, so a D-Bus call for an action the program has not set does nothing.
void Run(const std::function<void()>& command) {
    if (command)
        command();
}

} // namespace

MprisRootAdaptor::MprisRootAdaptor(MprisPlayer* player)
    : QDBusAbstractAdaptor(player), player_(player) {}

bool MprisRootAdaptor::CanRaise() const {
    // CanRaise is true exactly when a Raise command is set.
    return static_cast<bool>(player_->Actions().Raise);
}

void MprisRootAdaptor::Raise() {
    Run(player_->Actions().Raise);
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisPlayer* player)
    : QDBusAbstractAdaptor(player), player_(player) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
    return player_->StatusText();
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
    // Reports the no-track object path as the track id, and no other metadata.
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                  "/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
}

bool MprisPlayerAdaptor::CanPlay() const {
    return player_->CanPlay();
}

bool MprisPlayerAdaptor::CanPause() const {
    // CanPause is true only while playing, which matches the CanPause value that SetStatus
    // publishes.
    return player_->CurrentStatus() == MprisPlayer::Status::Playing;
}

void MprisPlayerAdaptor::Next() {
    Run(player_->Actions().Next);
}

void MprisPlayerAdaptor::Previous() {
    Run(player_->Actions().Previous);
}

void MprisPlayerAdaptor::Pause() {
    Run(player_->Actions().Pause);
}

void MprisPlayerAdaptor::PlayPause() {
    Run(player_->Actions().PlayPause);
}

void MprisPlayerAdaptor::Stop() {
    Run(player_->Actions().Stop);
}

void MprisPlayerAdaptor::Play() {
    Run(player_->Actions().Play);
}

} // namespace vorel
