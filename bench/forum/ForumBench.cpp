// Forum and update figures, each against a peer measured in the same run:
//   forum-fill-ratio   a topic window's view filled with 1,000 multi-line
//                      replies of mixed length up to its first layout /
//                      QStandardItemModel + QTreeView with the same texts
//                      and word wrap
//   update-verify-ms   verifying a signed 20 MB update package
//   update-verify-ratio  the same / SHA-512 of the same bytes
#include "BenchTiming.h"
#include "forum/qt/ArticleViewTree.h"
#include "forum/qt/ForumListModel.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"
#include "net/NetClass.h"
#include "net/ZLibClass.h"
#include "update/UpdatePackage.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vorel;
using vorel::bench::BestSeconds;

namespace {

struct ReplyText {
    std::string author;
    std::string content;
    std::string time;
};

// Replies of one to a few hundred characters, some over several lines.
std::vector<ReplyText> Replies() {
    // A fixed seed gives both sides the same 1,000 replies and the same replies on every run.
    std::mt19937 random(7);
    const std::string sentence =
        Local("这是一条用来测试换行的回复，内容长短不一。") + "Mixed text. ";
    std::vector<ReplyText> replies;
    for (int i = 0; i < 1000; ++i) {
        std::string content;
        // Each reply is 1 to 12 copies of the sentence. After each copy a CRLF is added about one
        // time in four, so some replies wrap and some span several lines.
        const int pieces = 1 + int(random() % 12);
        for (int p = 0; p < pieces; ++p) {
            content += sentence;
            if (random() % 4 == 0)
                content += "\r\n";
        }
        replies.push_back({"user" + std::to_string(i), content, "2026-12-12 21:40"});
    }
    return replies;
}

// doItemsLayout lays the rows out at once instead of waiting for the event loop. processEvents
// then runs the events that show and the layout posted, so the timing covers them.
void ShowAndLayOut(QTreeView& view) {
    view.resize(800, 560);
    view.show();
    view.doItemsLayout();
    QApplication::processEvents();
}

void FillRatio() {
    const std::vector<ReplyText> replies = Replies();
    ZLibClass zlib;
    NetClass net(zlib, "http://127.0.0.1:9/");
    // The best of three runs: each run builds, fills and lays out a fresh view, so construction is
    // counted too.
    const double ours = BestSeconds(
        [&] {
            ArticleViewTree view(net, "1");
            // The entries are added inside the callback handed to Reload, so the model takes them
            // in as a single reload rather than one by one.
            view.Model().Reload([&] {
                for (const ReplyText& reply : replies) {
                    auto entry = std::make_unique<ArticleListRec>();
                    entry->Author = reply.author;
                    entry->Content = reply.content;
                    entry->PostTime = reply.time;
                    view.Replies().Entries().Add(std::move(entry));
                }
            });
            ShowAndLayOut(view);
        },
        3);
    const double peer = BestSeconds(
        [&] {
            // Four columns, the first one empty. With non-uniform row heights, word wrap and
            // per-pixel scrolling, the view must measure every wrapped row itself; the fixed
            // widths give it the same wrapping width each run.
            QStandardItemModel model(0, 4);
            model.setHorizontalHeaderLabels({QString(), QStringLiteral(" 作者"),
                                             QStringLiteral(" 内容"), QStringLiteral(" 发表时间")});
            for (const ReplyText& reply : replies) {
                model.appendRow({new QStandardItem(),
                                 new QStandardItem(QtText::ToQString(reply.author)),
                                 new QStandardItem(QtText::ToQString(reply.content)),
                                 new QStandardItem(QtText::ToQString(reply.time))});
            }
            QTreeView view;
            view.setModel(&model);
            view.setRootIsDecorated(false);
            view.setUniformRowHeights(false);
            view.setWordWrap(true);
            view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            const int widths[] = {30, 80, 500, 130};
            for (int column = 0; column < 4; ++column)
                view.setColumnWidth(column, widths[column]);
            ShowAndLayOut(view);
        },
        3);
    std::printf("forum-fill-ratio: %.3f\n", ours / peer);
}

void VerifyFigures() {
    if (sodium_init() < 0)
        throw std::runtime_error("sodium_init failed");
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    // sodium_bin2hex needs twice the key length plus one byte for the terminating NUL; Verify is
    // given this hex text of the public key.
    std::array<char, 2 * crypto_sign_PUBLICKEYBYTES + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), publicKey.data(), publicKey.size());
    // 20 MiB of pseudo-random bytes from seed 3 stand as the program inside the signed package.
    std::string program(20u * 1024 * 1024, '\0');
    std::mt19937 random(3);
    for (char& c : program)
        c = static_cast<char>(random());
    const std::string package = UpdatePackage::Sign(program, "0.1.32-320", secretKey);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(package.data()),
                                         package.size());
    const double verify = BestSeconds(
        [&] {
            // Comparing the program's size keeps the result in use and turns a failed verification
            // into an exception instead of a fast, wrong timing.
            if (UpdatePackage::Verify(bytes, hex.data()).program.size() != program.size())
                throw std::runtime_error("verify failed");
        },
        5);
    std::array<uint8_t, crypto_hash_sha512_BYTES> digest{};
    // The peer hashes the bare program bytes rather than the package, giving the cost of one
    // SHA-512 pass over the same data.
    const double hash = BestSeconds(
        [&] {
            crypto_hash_sha512(digest.data(), reinterpret_cast<const uint8_t*>(program.data()),
                               program.size());
        },
        5);
    std::printf("update-verify-ms: %.1f\n", verify * 1000);
    std::printf("update-verify-ratio: %.3f\n", verify / hash);
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, because the platform plugin is chosen when the application
    // starts; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // A throw from either measurement is printed and ends the program with status 1, so no later
    // figure is printed.
    try {
        FillRatio();
        VerifyFigures();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vorel_bench_forum: %s\n", failure.what());
        return 1;
    }
    return 0;
}
