/*
 * Builds a lesson view for Qt tests. It combines audio input and output on a recording sound
 * device, a LessonDocument, a PlaybackController, and an InfoTreeCtrl on top, with a model tester
 * checking every model change. Each part takes references to the parts built before it, so the
 * order of construction matters, and the destructor releases the tester, view and document in
 * reverse. The editor runner records what each opened editor showed and then lets editorAction
 * choose OK or Cancel, so tests can script edits without a real dialog.
 */
#pragma once

// The lesson view on a recording device, shared by its tests.

#include "lesson/qt/InfoTreeCtrl.h"
#include "support/FindParagraph.h"

#include "AudioTestSupport.h"
#include "NetTestSupport.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/ActionTable.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/KeyHelpWindow.h"
#include "foundation/qt/QtText.h"
#include "lesson/LessonDocument.h"
#include "lesson/LessonFiles.h"
#include "lesson/PlaybackController.h"
#include "lesson/PositionFields.h"
#include "lesson/qt/InfoInputForm.h"
#include "lesson/qt/InfoTreeModel.h"
#include "net/RequestEncoder.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace vorel::test {

// Positions count in units of 100 ns, so ten million of them make one second.
inline constexpr int64_t kSecond = 10'000'000;

// What the editor showed when it opened.
struct EditorSeen {
    int64_t start = 0;
    int64_t end = 0;
    std::string description;
};

// A lesson view over its document on a recording device, with the fixture's
// audio loaded and a model tester watching every change.
struct ViewRig {
    TWMIn in;
    TDXAudioOut out;
    // After CreateDevice the device belongs to out; this pointer only lets tests look at what was
    // played.
    RecordingSoundDevice* device = nullptr;
    // Optional members can be built in the order the constructor needs and released explicitly in
    // the destructor.
    std::optional<LessonDocument> lesson;
    std::optional<PlaybackController> playback;
    ActionTable actions;
    std::optional<InfoTreeCtrl> view;
    std::optional<QAbstractItemModelTester> tester;
    std::vector<EditorSeen> editors;
    // What the editor does before OK; nullopt answers Cancel.
    std::function<bool(InfoInputForm&)> editorAction = [](InfoInputForm&) { return true; };

    explicit ViewRig(bool withAudio = true) {
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        // The device is given to out before the document and the controller exist, so everything
        // made afterwards plays through it.
        out.CreateDevice(std::move(recording));
        lesson.emplace(in, out, nullptr);
        playback.emplace(in, out);
        view.emplace(*lesson, *playback, in, out, actions);
        // Playback asks the view for the focused paragraph at each call through the lambda, so it
        // never keeps a node that has gone stale.
        playback->SetFocus({[this] { return view->FocusedParagraph(); }, {}});
        // Fatal mode stops the test at the first inconsistency in the model.
        tester.emplace(&view->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        view->SetEditorRunner([this](InfoInputForm& form) {
            // Start, end and description are recorded as the form shows them, before the scripted
            // action changes anything.
            editors.push_back({form.StartValue(), form.EndValue(),
                               QtText::FromQString(form.DescriptionEdit()->text())});
            return editorAction(form);
        });
        view->resize(800, 600);
        // Without audio, the lesson has no audio loaded.
        if (withAudio)
            lesson->LoadAudioFile(AudioFixturePath("cbr48-mono.mp3"));
    }
    ~ViewRig() {
        // The tester watches the view's model and the view uses the document, so they are released
        // in this order before the other members.
        tester.reset();
        view.reset();
        lesson.reset();
    }

    LinkNode* Find(const std::string& description, const LinkNode* under = nullptr) {
        // Searches under the given node, or from the root when none is given, by description.
        return FindParagraph(under ? under : lesson->Paragraphs().Root(), description);
    }
    // Section P [20 s, 30 s) with sentences "Lesson 9" [20, 25) and "Lesson 10"
    // [25, 30); section Q [30, 40) without children.
    void TwoSections() {
        InfoListClass1& p = lesson->Paragraphs();
        // The lesson is emptied first; after the paragraphs are added, RebuildRows brings the
        // view's rows in line with the new tree.
        lesson->ClearLesson(false);
        LinkNode* section = p.AddParagraph(nullptr, "P", 20 * kSecond, 30 * kSecond, "", "");
        p.AddParagraph(section, "Lesson 9", 20 * kSecond, 25 * kSecond, "foreign", "");
        p.AddParagraph(section, "Lesson 10", 25 * kSecond, 30 * kSecond, "", "");
        p.AddParagraph(nullptr, "Q", 30 * kSecond, 40 * kSecond, "", "");
        view->RebuildRows();
        // As loaded: nothing to save.
        lesson->SetInfoModified(false);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&*view, key, modifiers);
    }
    std::string Focused() {
        const InfoRec1* r = InfoListClass1::Record(view->FocusedParagraph());
        return r ? r->Description : "<none>";
    }
    // Both helpers use the node Find returns without checking it, so the description must exist.
    int64_t Start(const std::string& d) { return InfoListClass1::Record(Find(d))->StartPos; }
    int64_t End(const std::string& d) { return InfoListClass1::Record(Find(d))->EndPos; }
};

} // namespace vorel::test
