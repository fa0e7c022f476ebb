/*
 * Registers screenshot scenes for the forum windows, the announcements window and the update
 * question box. Each scene builds its window and hands it to Save with the output directory and a
 * file name. A scene whose window reads from the network first builds a ShotServer, whose loopback
 * server is scripted with a single OK reply made of Field-delimited values from TopicList or
 * ReplyList. The window is then constructed on that server's NetClass. The post forms need no
 * server: their text boxes are filled in directly, and their submit callbacks do nothing.
 */
#include "Screenshot.h"

#include "LoopbackServer.h"
#include "forum/qt/ArticlePostForm.h"
#include "forum/qt/ArticleViewForm.h"
#include "forum/qt/BBSShowForm.h"
#include "forum/qt/ForumPostForm.h"
#include "forum/qt/ForumViewForm.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"
#include "net/NetClass.h"
#include "net/ZLibClass.h"
#include "shell/qt/VorelApplication.h"
#include "update/ClientUpdate.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

namespace {

using vorel::Local;
using vorel::screenshots::Register;
using vorel::screenshots::Save;
using vorel::test::LoopbackServer;

// Converts the value with Local, wraps it in escaped angle brackets and adds a trailing space, so
// fields can be appended one after another into a reply body.
std::string Field(std::string_view utf8) {
    return "\\<" + Local(utf8) + "\\> ";
}

// The forum windows fetch from a server before they show: a scripted one
// on loopback answers them.
struct ShotServer {
    LoopbackServer server;
    vorel::ZLibClass zlib;
    // Members are built in declaration order, so net is built from an already constructed zlib and
    // server root; moving it above them would hand it unbuilt members.
    vorel::NetClass net{zlib, server.Root()};

    explicit ShotServer(const std::string& body) {
        vorel::VorelApplication::SetTitle(QStringLiteral("Vorel"));
        // The script holds one OK reply carrying body, which answers the window's fetch.
        server.Script({LoopbackServer::Ok(body)});
    }
};

std::string TopicList() {
    struct Topic {
        const char* title;
        const char* author;
        const char* views;
        const char* replies;
    };
    const Topic topics[] = {
        {"新概念英语第二册第 12 课的录音有杂音", "li_ming", "152", "7"},
        {"请问听写记录可以导出吗？", "wang_fang", "88", "3"},
        {"Le français pour débutants: leçon 3", "claire", "41", "2"},
        {"建议增加慢速播放", "zhao", "230", "15"},
        {"循环次数设为 0 是什么意思", "xiaoyu", "19", "1"},
    };
    // Each topic appends eight fields in a fixed order. Ids count up from 101, so the first topic
    // gets 101, the id the forum-topic scene opens.
    std::string body = "0 ";
    int id = 101;
    for (const Topic& topic : topics) {
        body += Field(std::to_string(id++)) + Field("0") + Field(topic.title) +
                Field(topic.author) + Field(topic.views) + Field(topic.replies) +
                Field("2026-12-12 21:40") + Field("2026-12-01 08:15");
    }
    return body;
}

std::string ReplyList() {
    const char* replies[][2] = {
        {"li_ming", "第 12 课第三句开头有一段杂音，大约 0.5 秒。\r\n其他句子都正常。"},
        {"admin", "谢谢反馈！我们已经重新上传了这一课的音频，请重新下载。"},
        {"wang_fang",
         "我也遇到过同样的问题。重新下载以后就好了。另外，建议在下载完以后校验一下文件，"
         "这样可以避免网络中断造成的文件损坏。这段话比较长，用来看看换行是否正确。"},
        {"li_ming", "好了，谢谢！"},
    };
    std::string body = "0 ";
    // Each reply appends three fields: author, text and time. The texts include a \r\n break and
    // one long paragraph, so the shot shows both kinds of line break.
    for (const auto& reply : replies)
        body += Field(reply[0]) + Field(reply[1]) + Field("2026-12-12 21:40");
    return body;
}

const Register forum{QStringLiteral("forum"), [](const QString& directory) {
                         // shot is declared before form, so the server and client outlive the
                         // window that uses them.
                         ShotServer shot(TopicList());
                         vorel::ForumViewForm form(shot.net);
                         Save(form, directory, QStringLiteral("forum"));
                     }};

const Register topic{QStringLiteral("forum-topic"), [](const QString& directory) {
                         ShotServer shot(ReplyList());
                         // "101" is the first topic id that TopicList hands out.
                         vorel::ArticleViewForm form(shot.net, "101");
                         Save(form, directory, QStringLiteral("forum-topic"));
                     }};

const Register newTopic{
    QStringLiteral("forum-new-topic"), [](const QString& directory) {
        // The submit callback ignores its title and content, so the filled form is only drawn.
        vorel::ForumPostForm form([](const std::string&, const std::string&) {});
        form.TitleEdit().setText(QStringLiteral("建议增加慢速播放"));
        form.ContentMemo().setPlainText(QStringLiteral("有些句子太快了，希望能放慢一点。"));
        Save(form, directory, QStringLiteral("forum-new-topic"));
    }};

const Register reply{QStringLiteral("forum-reply"), [](const QString& directory) {
                         vorel::ArticlePostForm form([](const std::string&) {});
                         form.ContentMemo().setPlainText(QStringLiteral("同意！"));
                         Save(form, directory, QStringLiteral("forum-reply"));
                     }};

const Register bulletins{QStringLiteral("announcements"), [](const QString& directory) {
                             // The body is "0 12 " followed by a single field. Its text holds \r\n
                             // breaks and a blank line.
                             ShotServer shot("0 12 " +
                                             Field("服务器将于 12 月 20 日 02:00-04:00 维护，\r\n"
                                                   "期间无法登录和下载课程。\r\n\r\n"
                                                   "新增课程：新概念英语第三册 1-20 课。"));
                             vorel::BBSShowForm form(shot.net);
                             Save(form, directory, QStringLiteral("announcements"));
                         }};

const Register update{QStringLiteral("update-question"), [](const QString& directory) {
                          // The question text comes from ClientUpdate::Question for a version
                          // string and is converted to a QString.
                          QMessageBox box(
                              QMessageBox::Question, QStringLiteral("询问"),
                              vorel::QtText::ToQString(vorel::ClientUpdate::Question("0.1.32-320")),
                              QMessageBox::Ok | QMessageBox::Cancel);
                          // Plain text format stops QMessageBox from guessing whether the question
                          // is rich text.
                          box.setTextFormat(Qt::PlainText);
                          Save(box, directory, QStringLiteral("update-question"));
                      }};

} // namespace
