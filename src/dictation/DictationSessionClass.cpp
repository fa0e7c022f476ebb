/*
 * Runs a dictation over the leaf sentences under start_, one current_ sentence at a time. Playback
 * goes through PlaybackController, and the Enabled flags mirror whether audio is running. Answers
 * live in save_ and are linked from each record's DictationEntry, so moving to another sentence
 * first stores the text typed for the one being left. Save stamps and writes save_, while Answered
 * scores every stored answer again.
 */
#include "dictation/DictationSessionClass.h"

#include "audio/AudioOutputClass.h"
#include "audio/AudioStreamedInput.h"
#include "dictation/AnswerScoreClass.h"
#include "foundation/Exception.h"
#include "lesson/InfoListClass1.h"
#include "lesson/PlaybackController.h"

#include <exception>
#include <utility>

namespace vorel {

namespace {

// Null when the node has no record or no answer entry yet. DictationEntry is only set by
// StoreAnswer, to an entry in save_.
ListenSaveRec* Entry(const LinkNode* node) {
    const InfoRec1* record = InfoListClass1::Record(node);
    return record ? static_cast<ListenSaveRec*>(record->DictationEntry) : nullptr;
}

} // namespace

DictationSessionClass::DictationSessionClass(InfoListClass1& tree, LinkNode* start,
                                             std::string lessonTitle, AudioStreamedInput& audioIn,
                                             AudioOutputClass& audioOut)
    : tree_(tree), start_(start), current_(start), lessonTitle_(std::move(lessonTitle)),
      audioIn_(audioIn), audioOut_(audioOut) {
    // Descends to the first leaf. If start_ has no children, it is itself the only sentence.
    while (LinkTreeClass::FirstChild(current_))
        current_ = LinkTreeClass::FirstChild(current_);
}

DictationSessionClass::~DictationSessionClass() {
    tree_.Walk(start_);
}

// Prepends each description followed by " - " up to the root (the root itself excluded), then
// drops the trailing " - ". For example, Unit 1 > Part A gives "Unit 1 - Part A"; a node without a
// record contributes an empty description.
std::string DictationSessionClass::PathText(const InfoListClass1& tree, const LinkNode* node) {
    std::string text;
    for (; node && node != tree.Root(); node = LinkTreeClass::Parent(node)) {
        const InfoRec1* record = InfoListClass1::Record(node);
        text = (record ? record->Description : std::string()) + " - " + text;
    }
    if (text.size() >= 3)
        text.resize(text.size() - 3);
    return text;
}

// Only the loop count changes; the other practice settings are kept.
void DictationSessionClass::SetLoopCount(int32_t count) {
    PracticeSettings practice = audioIn_.Practice();
    practice.LoopCount = count;
    audioIn_.SetPractice(practice);
}

// If playback fails, the message is kept and the buttons are set as they are after playback ends,
// so the sentence can be replayed. Only Exception is caught.
void DictationSessionClass::PlayCurrent() {
    PlayError.clear();
    try {
        PlaybackController::PlayParagraph(current_, audioIn_, audioOut_);
        ReplayEnabled = false;
        PauseEnabled = true;
        StopEnabled = true;
    } catch (const Exception& failure) {
        PlayError = failure.Message();
        PlayDone();
    }
}

void DictationSessionClass::PlayDone() {
    ReplayEnabled = true;
    PauseEnabled = false;
    StopEnabled = false;
}

// The buttons switch to the paused state even if pausing failed, and Stop stays enabled.
void DictationSessionClass::Pause() {
    try {
        audioOut_.Pause();
    } catch (const Exception& failure) {
        PlayError = failure.Message();
    }
    ReplayEnabled = true;
    PauseEnabled = false;
    StopEnabled = true;
}

void DictationSessionClass::Stop() {
    audioOut_.Stop(false);
    PlayDone();
}

// Text made only of whitespace does not count as typed; the current text and every stored answer
// are checked.
bool DictationSessionClass::HasTyped(std::string_view current) const {
    const auto typed = [](std::string_view text) {
        return text.find_first_not_of(" \t\r\n") != std::string_view::npos;
    };
    if (typed(current))
        return true;
    for (int32_t i = 0; i < save_.Count(); ++i) {
        if (typed(save_.At(i)->Answer))
            return true;
    }
    return false;
}

// The first store for a sentence creates its entry in save_; later stores overwrite it. A node
// without a record keeps nothing.
void DictationSessionClass::StoreAnswer(std::string_view answer) {
    InfoRec1* record = InfoListClass1::Record(current_);
    if (!record)
        return;
    if (ListenSaveRec* entry = Entry(current_))
        entry->Answer = answer;
    else
        record->DictationEntry = &save_.AddAnswer(record->ForeignText, answer);
}

// Returns the stored answer for the new sentence; if there is none, it returns an empty string
// when always is set and nullopt otherwise. Either way, the new sentence starts playing.
std::optional<std::string> DictationSessionClass::MoveTo(LinkNode* sentence, bool always) {
    current_ = sentence;
    const ListenSaveRec* entry = Entry(sentence);
    std::optional<std::string> shown;
    if (entry)
        shown = entry->Answer;
    else if (always)
        shown = std::string();
    PlayCurrent();
    return shown;
}

std::optional<std::string> DictationSessionClass::NextSentence(std::string_view answer) {
    StoreAnswer(answer);
    LinkNode* next = tree_.NextLeaf(current_, start_);
    // At the last sentence current_ stays put and only Next is disabled; the answer has already
    // been stored.
    if (!next) {
        NextEnabled = false;
        return std::nullopt;
    }
    PrevEnabled = true;
    return MoveTo(next, true);
}

std::optional<std::string> DictationSessionClass::PrevSentence(std::string_view answer) {
    StoreAnswer(answer);
    // The start paragraph alone is a one-sentence dictation: nothing before.
    LinkNode* previous = current_ == start_ ? nullptr : tree_.PrevLeaf(current_, start_);
    if (!previous) {
        PrevEnabled = false;
        return std::nullopt;
    }
    NextEnabled = true;
    auto shown = MoveTo(previous, false);
    // The window keeps the typed text when the sentence has no entry.
    return shown ? shown : std::optional<std::string>(std::string(answer));
}

// Stores the open answer, stops playback, then stamps the date and the lesson and dictation titles
// before writing the record.
void DictationSessionClass::Save(ObjectDBMSClass& dbms, TDateTime now, std::string_view answer) {
    StoreAnswer(answer);
    audioOut_.Stop(false);
    PlayDone();
    save_.SetDictationDate(now);
    save_.SetLessonTitle(lessonTitle_);
    save_.SetDictationTitle(PathText(tree_, start_));
    save_.SaveRecord(dbms);
}

std::vector<AnsweredSentence> DictationSessionClass::Answered() const {
    std::vector<AnsweredSentence> answered;
    LinkNode* node = start_;
    while (LinkTreeClass::FirstChild(node))
        node = LinkTreeClass::FirstChild(node);
    // Same first leaf as the constructor. The start_ check ends the loop when start_ is itself the
    // only sentence; otherwise NextLeaf ends it. Sentences without an entry are skipped, and
    // Percent gives -1 when the foreign text has no words.
    for (; node; node = node == start_ ? nullptr : tree_.NextLeaf(node, start_)) {
        const ListenSaveRec* entry = Entry(node);
        if (!entry)
            continue;
        const std::string& foreign = InfoListClass1::Record(node)->ForeignText;
        const AnswerScoreRec score = AnswerScoreClass::Compare(foreign, entry->Answer);
        answered.push_back({node, AnswerScoreClass::Percent(score.Right, score.ForeignWords)});
    }
    return answered;
}

// Stops playback without saving; the answers already stored stay in save_.
void DictationSessionClass::Cancel() {
    audioOut_.Stop(false);
    PlayDone();
}

} // namespace vorel
