#pragma once

#include "dictation/DictationSessionClass.h"

#include <functional>
#include <span>

class QWidget;

namespace vorel {

class AudioOutputClass;
class AudioStreamedInput;
class LessonViewPort;
class ObjectDBMSClass;
struct LinkNode;

// The lesson view's "听写": a modal dictation over the subtree of start (the
// focused paragraph; nothing happens without one). While the window is open
// the foreign-text column is hidden and the output's OnDone goes to the
// window; the column, the input's loop count and OnDone are put back on
// every path, before the window goes. A saved dictation is then shown
// scored in the record viewer; before that, saved is told the answered
// sentences with their scores. Returns the dictation window's result.
using DictationSaved = std::function<void(std::span<const AnsweredSentence>)>;
int StartDictation(QWidget* owner, LessonViewPort& lesson, LinkNode* start,
                   AudioStreamedInput& audioIn, AudioOutputClass& audioOut, ObjectDBMSClass& dbms,
                   const DictationSaved& saved = {});

// "查看听写记录": the record viewer, modal, freed when it closes. Returns its
// result. A record table that cannot be opened raises the database's error.
int ShowDictationRecords(QWidget* owner, ObjectDBMSClass& dbms);

} // namespace vorel
