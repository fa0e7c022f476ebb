// Catalog figure, a ratio against a peer measured in the same run:
//   catalog-fill-ratio: loading a catalog of 20,220 entries in four levels
//     (20 x 10 x 10 x 9) from its bytes into the catalog view until the view
//     is laid out and painted / the same texts put into a QStandardItemModel
//     shown by a QTreeView until it is laid out and painted
//   catalog-rows-ratio: reaching every row of a flat catalog of 50,000 entries
//     (the most a plain user's upload may make) through the catalog view's
//     model in a scattered order / the same through a QStandardItemModel
#include "BenchTiming.h"
#include "lesson/RecordingLessonView.h"

#include "foundation/ActionTable.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "lesson/qt/DirItemModel.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "net/NetClass.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using vorel::bench::MedianSeconds;
const int kFanOut[4] = {20, 10, 10, 9};

struct Text {
    std::string name;
    std::string description;
};

Text TextOf(int level, int index) {
    return {vorel::Local("第") + std::to_string(level + 1) + vorel::Local("级 课文 ") +
                std::to_string(index),
            vorel::Local("说明文字 ") + std::to_string(level) + "-" + std::to_string(index)};
}

void AddLevel(vorel::DirListClass1& tree, vorel::LinkNode* parent, int level) {
    for (int i = 0; i < kFanOut[level]; ++i) {
        const Text text = TextOf(level, i);
        tree.NewCurrent();
        tree.SetCurrentName(text.name);
        tree.SetCurrentDescription(text.description);
        tree.SetCurrentId(level == 3 ? i + 1 : 0);
        vorel::LinkNode* node = tree.AddCurrent(parent);
        if (level < 3)
            AddLevel(tree, node, level + 1);
    }
}

void AddLevel(QStandardItem* parent, int level) {
    for (int i = 0; i < kFanOut[level]; ++i) {
        const Text text = TextOf(level, i);
        QList<QStandardItem*> row = {
            new QStandardItem(QString::fromUtf8(vorel::TextCodec::ToUtf8(text.name))),
            new QStandardItem(QString::fromUtf8(vorel::TextCodec::ToUtf8(text.description)))};
        parent->appendRow(row);
        if (level < 3)
            AddLevel(row[0], level + 1);
    }
}

std::string CatalogBytes() {
    vorel::DirListClass1 tree;
    AddLevel(tree, nullptr, 0);
    vorel::MemoryStreamClass stream;
    tree.SaveToStream(stream, nullptr);
    return std::string(stream.Memory(), static_cast<size_t>(stream.GetSize()));
}

void Show(QTreeView& view) {
    view.resize(420, 600);
    view.show();
    // Lays the rows out and paints them.
    view.grab();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::string bytes = CatalogBytes();
    vorel::NetClass net("http://127.0.0.1:9/");

    const double ours = MedianSeconds(7, [&] {
        vorel::test::RecordingLessonView lesson;
        vorel::ActionTable actions;
        vorel::DirTreeCtrl view(
            lesson, net, [] {}, actions, nullptr);
        vorel::MemoryStreamClass stream;
        stream.WriteText(bytes);
        stream.SetPosition(0);
        view.Logic().LoadCatalog(stream);
        Show(view);
    });
    const double peer = MedianSeconds(7, [&] {
        QStandardItemModel model;
        model.setHorizontalHeaderLabels({QStringLiteral(" 分类"), QStringLiteral(" 说明")});
        AddLevel(model.invisibleRootItem(), 0);
        QTreeView view;
        view.setModel(&model);
        Show(view);
    });
    std::printf("catalog-fill-ratio: %.3f\n", ours / peer);

    // A view jumps to rows anywhere (scrolling, the end key, selections):
    // rows are asked in a scattered order, never next to the last one.
    constexpr int kFlat = 50000;
    constexpr int kStride = 7919; // a prime, so every row comes once
    vorel::DirListClass1 flat;
    for (int i = 0; i < kFlat; ++i) {
        flat.NewCurrent();
        flat.SetCurrentName(TextOf(0, i).name);
        flat.AddCurrent(nullptr);
    }
    vorel::MemoryStreamClass flatBytes;
    flat.SaveToStream(flatBytes, nullptr);
    flatBytes.SetPosition(0);
    vorel::test::RecordingLessonView lesson;
    vorel::ActionTable flatActions;
    vorel::DirTreeCtrl flatView(
        lesson, net, [] {}, flatActions, nullptr);
    flatView.Logic().LoadCatalog(flatBytes);
    QStandardItemModel flatPeer;
    for (int i = 0; i < kFlat; ++i)
        flatPeer.appendRow(new QStandardItem(QString::number(i)));
    auto visit = [](const QAbstractItemModel& model) {
        int64_t sum = 0;
        for (int i = 0; i < kFlat; ++i)
            sum += model.index(static_cast<int>((int64_t{i} * kStride) % kFlat), 0).row();
        if (sum != int64_t{kFlat} * (kFlat - 1) / 2)
            std::abort();
    };
    const double modelRows = MedianSeconds(7, [&] { visit(flatView.Model()); });
    const double peerRows = MedianSeconds(7, [&] { visit(flatPeer); });
    std::printf("catalog-rows-ratio: %.2f\n", modelRows / peerRows);
    return 0;
}
