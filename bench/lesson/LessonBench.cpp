// Lesson view figures:
//   lesson-view-fill-ratio  loading a 2,000-paragraph, three-level lesson into
//                           the lesson view until its visible rows are laid out
//                           and painted / the same texts in a QStandardItemModel
//                           under a word-wrapping QTreeView, same run
//   lesson-open-ms          opening a local 60-minute MP3 with that *.info
//                           until the first paint
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/ActionTable.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/LessonFiles.h"
#include "lesson/PlaybackController.h"
#include "lesson/qt/InfoTreeCtrl.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady_clock duration to fractional milliseconds, so sub-millisecond differences
// survive in the printed figures.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the values by copy so sorting leaves the caller's vector untouched; with five runs index 2
// is the true middle, and with an even count such as four it picks the upper of the two middle
// values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Any nonzero shell status ends the whole program with exit code 1, so later steps never run
// against a missing WAV or MP3.
void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

std::string Sentence(int n) {
    return "Sentence " + std::to_string(n) +
           ": the quick brown fox jumps over the lazy dog while the learner listens again.";
}

// 20 sections x 10 parts x 10 sentences: 2,000 sentences below 220 headings.
void BuildLesson(vorel::InfoListClass1& tree) {
    // n counts sentences across all sections, so each sentence gets its own time span: sentence 0
    // runs from 0 to 10,000,000 and sentence 1999 from 19,990,000,000 to 20,000,000,000, while
    // headings get zero times and empty texts.
    int n = 0;
    for (int s = 0; s < 20; ++s) {
        vorel::LinkNode* section =
            tree.AddParagraph(nullptr, "Section " + std::to_string(s + 1), 0, 0, "", "");
        for (int p = 0; p < 10; ++p) {
            vorel::LinkNode* part =
                tree.AddParagraph(section, "Part " + std::to_string(p + 1), 0, 0, "", "");
            for (int k = 0; k < 10; ++k, ++n)
                tree.AddParagraph(part, "Lesson " + std::to_string(n + 1), n * 10'000'000LL,
                                  (n + 1) * 10'000'000LL, Sentence(n),
                                  "translation " + std::to_string(n));
        }
    }
}

// processEvents lets pending show and layout events run, and grab() then renders the widget into a
// pixmap, forcing a paint whose result is thrown away.
void Settle(QWidget& view) {
    view.show();
    QApplication::processEvents();
    (void)view.grab();
}

double FillOurs(const std::string& infoPath) {
    vorel::TWMIn in;
    vorel::TDXAudioOut out;
    vorel::LessonDocument lesson(in, out, nullptr);
    vorel::PlaybackController playback(in, out);
    vorel::ActionTable actions;
    vorel::InfoTreeCtrl view(lesson, playback, in, out, actions);
    view.resize(1000, 700);
    // The clock starts only after the view is built and sized, so only loading the file, laying
    // out and painting are timed.
    const auto t0 = Clock::now();
    lesson.LoadInfoFile(infoPath);
    Settle(view);
    return Ms(Clock::now() - t0);
}

// Each child becomes a three-column row whose own children hang under its first-column item,
// mirroring the tree's depth; appendRow hands the items to the model.
void AddPeerRows(QStandardItem* parent, const vorel::LinkNode* node) {
    for (const vorel::LinkNode* n = node->FirstChild; n; n = n->Next) {
        const vorel::InfoRec1* r = vorel::InfoListClass1::Record(n);
        QList<QStandardItem*> row{new QStandardItem(QString::fromStdString(r->Description)),
                                  new QStandardItem(QString::fromStdString(r->ForeignText)),
                                  new QStandardItem(QString::fromStdString(r->Translation))};
        parent->appendRow(row);
        AddPeerRows(row[0], n);
    }
}

double FillPeer(const std::string& infoPath) {
    QTreeView view;
    view.setWordWrap(true);
    view.resize(1000, 700);
    // The peer's time also includes reading the info file, so both sides pay the same parsing
    // cost.
    const auto t0 = Clock::now();
    vorel::InfoListClass1 tree;
    vorel::LessonFiles::LoadInfoFile(infoPath, tree);
    QStandardItemModel model(0, 3);
    AddPeerRows(model.invisibleRootItem(), tree.Root());
    view.setModel(&model);
    view.setColumnWidth(0, 200);
    view.setColumnWidth(1, 300);
    // Opening every level lets rows of all three levels be laid out and painted.
    view.expandAll();
    Settle(view);
    return Ms(Clock::now() - t0);
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform must be set before QApplication is constructed, so the benchmark runs
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The process id in the directory name keeps concurrent runs from overwriting each other's
    // files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("vorel-bench-lesson-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string info = (dir / "lesson.info").string();
    {
        vorel::InfoListClass1 tree;
        BuildLesson(tree);
        vorel::LessonFiles::SaveInfoFile(tree, info);
    }

    std::vector<double> ours, peer;
    // Alternating the two sides within each repetition spreads machine load drift evenly over both
    // medians.
    for (int i = 0; i < 5; ++i) {
        ours.push_back(FillOurs(info));
        peer.push_back(FillPeer(info));
    }
    std::printf("lesson-view-fill-ratio: %.2f\n", Median(ours) / Median(peer));

    const std::string wav = (dir / "tone.wav").string();
    const std::string ten = (dir / "ten.mp3").string();
    const std::string sixty = (dir / "lesson.mp3").string();
    // 600 seconds of tone give a 10-minute piece, which lame encodes at 128 kbps without an info
    // tag.
    Run("sox -D -n -r 44100 -c 2 -b 16 '" + wav + "' synth 600 sine 300-3000 vol 0.5");
    Run("lame --quiet -t -b 128 '" + wav + "' '" + ten + "'");
    // Six copies of the 10-minute piece joined end to end make the 60-minute MP3.
    Run("for i in 1 2 3 4 5 6; do cat '" + ten + "'; done > '" + sixty + "'");
    std::vector<double> open;
    for (int i = 0; i < 3; ++i) {
        vorel::TWMIn in;
        vorel::TDXAudioOut out;
        out.CreateDevice();
        vorel::LessonDocument lesson(in, out, nullptr);
        vorel::PlaybackController playback(in, out);
        vorel::ActionTable actions;
        vorel::InfoTreeCtrl view(lesson, playback, in, out, actions);
        view.resize(1000, 700);
        const auto t0 = Clock::now();
        // The clock here covers opening the MP3 with its matching info file up to the first paint.
        lesson.OpenLocalLesson(sixty);
        Settle(view);
        open.push_back(Ms(Clock::now() - t0));
    }
    std::printf("lesson-open-ms: %.1f\n", Median(open));
    // Deletes the temporary directory with every WAV, MP3 and info file made above.
    std::filesystem::remove_all(dir);
    return 0;
}
