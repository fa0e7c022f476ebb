#pragma once

#include "ForumReplies.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"
#include "net/NetTestSupport.h"
#include "shell/qt/VorelApplication.h"
#include "support/RecordingMessageHelpers.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorel::test {

inline QString Q(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Runs act on the modal window that opens next, from the event loop that
// window runs; act must close it.
inline void OnNextModal(std::function<void(QWidget&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(*modal);
    });
}

// A loopback server, recorded boxes and recorded failures of the loop.
struct ForumQtFixture : NetFixture {
    RecordingMessageHelpers boxes;
    std::vector<std::string> failures;

    ForumQtFixture() {
        App().SetErrorDisplay([this](const std::string& text) { failures.push_back(text); });
    }
    ~ForumQtFixture() {
        App().SetErrorDisplay([](const std::string&) {});
    }
    static VorelApplication& App() {
        return *static_cast<VorelApplication*>(QApplication::instance());
    }
    std::vector<std::string> Bodies() {
        std::vector<std::string> bodies;
        for (const std::string& request : server.Requests())
            bodies.push_back(LoopbackServer::BodyOf(request));
        return bodies;
    }
    bool Shown(RecordingMessageHelpers::Kind kind, const std::string& utf8) const {
        for (const auto& box : boxes.boxes)
            if (box.kind == kind && box.text == Local(utf8))
                return true;
        return false;
    }
};

} // namespace vorel::test
