#pragma once

#include "dictation/ListenItemClass.h"
#include "foundation/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

class AudioOutputClass;
class AudioStreamedInput;
class InfoListClass1;
class ObjectDBMSClass;
struct LinkNode;

// A sentence of a saved dictation and the share of its words heard right
// (-1 for a sentence without foreign words).
struct AnsweredSentence {
    LinkNode* Sentence = nullptr;
    int32_t Percent = -1;
};

// What the dictation window decides, without widgets: the sentences (leaves
// of the start paragraph's subtree, in tree order), the answers kept per
// sentence, the enabled state of the window's buttons, playback of the
// current sentence and the saved record.
class DictationSessionClass {
public:
    // The start paragraph's first leaf becomes the current sentence; nothing
    // plays yet.
    DictationSessionClass(InfoListClass1& tree, LinkNode* start, std::string lessonTitle,
                          AudioStreamedInput& audioIn, AudioOutputClass& audioOut);
    // Clears every DictationEntry of the subtree.
    ~DictationSessionClass();
    DictationSessionClass(const DictationSessionClass&) = delete;
    DictationSessionClass& operator=(const DictationSessionClass&) = delete;

    // The descriptions from the top level down to node, joined by " - ".
    static std::string PathText(const InfoListClass1& tree, const LinkNode* node);

    LinkNode* Start() const { return start_; }
    LinkNode* Current() const { return current_; }
    std::string CurrentPath() const { return PathText(tree_, current_); }
    ListenItemClass& Record() { return save_; }

    void SetLoopCount(int32_t count);

    // Plays the current sentence. A failure does not raise: PlayError holds
    // its message and the replay button stays enabled.
    void PlayCurrent();
    void PlayDone();
    void Pause();
    void Stop();

    void StoreAnswer(std::string_view answer);
    // Stores answer and moves on; the answer to show for the new sentence,
    // or none when there is no further sentence (nothing plays then).
    std::optional<std::string> NextSentence(std::string_view answer);
    std::optional<std::string> PrevSentence(std::string_view answer);

    // Stores the answer, stops playback and appends the record. A database
    // failure raises; the answers stay and saving may be tried again.
    void Save(ObjectDBMSClass& dbms, TDateTime now, std::string_view answer);
    // The sentences answered so far, in tree order, scored.
    std::vector<AnsweredSentence> Answered() const;
    // Stops playback; nothing is saved.
    void Cancel();
    // Whether cancelling would throw typing away: current (the answer being
    // typed) or a stored answer holds more than blanks.
    bool HasTyped(std::string_view current) const;

    bool PrevEnabled = false;
    bool NextEnabled = true;
    bool ReplayEnabled = true;
    bool PauseEnabled = false;
    bool StopEnabled = false;
    // Local text of the last playback failure; empty after a good start.
    std::string PlayError;

private:
    std::optional<std::string> MoveTo(LinkNode* sentence, bool always);

    InfoListClass1& tree_;
    LinkNode* start_;
    LinkNode* current_;
    std::string lessonTitle_;
    AudioStreamedInput& audioIn_;
    AudioOutputClass& audioOut_;
    ListenItemClass save_;
};

} // namespace vorel
