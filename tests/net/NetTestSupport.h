/*
 * Helpers shared by the network tests. Raised turns a thrown Exception into its message, Contents
 * and Compressed build and read byte strings, and NetFixture connects a NetClass to a fresh
 * loopback server and to RecordingWindows. Every transfer window the client opens is a
 * RecordingProgress that writes each status, progress report and cancel poll into one shared
 * ProgressLog, which tests read after the call.
 */
#pragma once

#include "LoopbackServer.h"
#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "net/NetClass.h"
#include "net/TransferWindowFactory.h"
#include "net/ZLibClass.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorel::test {

inline std::string Raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "<nothing raised>";
}

// Copies GetSize bytes from the start of the memory, whatever the stream's position.
inline std::string Contents(MemoryStreamClass& stream) {
    return std::string(stream.Memory(), static_cast<size_t>(stream.GetSize()));
}

inline std::string Compressed(const std::string& bytes) {
    return ZLibClass::Compressed(bytes);
}

// Records what a transfer reports, and how often its window was opened and
// closed.
struct ProgressLog {
    // One progress report: the bytes handled so far and the total the transfer announced.
    struct Report {
        int64_t done;
        int64_t total;
    };
    std::vector<std::string> tasks;
    // Counts RecordingProgress destructions, so tests can match windows closed against tasks
    // opened.
    int closed = 0;
    std::vector<uint32_t> statuses;
    std::vector<Report> downloads;
    std::vector<Report> uploads;
    std::function<void()> onDownload; // runs inside the transfer
    std::function<bool()> cancel;     // answers the transfer's polls
    int polls = 0;
};

class RecordingProgress : public TransferProgress {
public:
    explicit RecordingProgress(ProgressLog& log) : log_(log) {}
    // Closing a window means destroying its progress object, so counting here catches every close,
    // including those during exception unwinding.
    ~RecordingProgress() override { ++log_.closed; }
    void ShowStatus(uint32_t code) override { log_.statuses.push_back(code); }
    void ShowDownloadProgress(int64_t received, int64_t total) override {
        log_.downloads.push_back({received, total});
        if (log_.onDownload)
            log_.onDownload();
    }
    void ShowUploadProgress(int64_t sent, int64_t total) override {
        log_.uploads.push_back({sent, total});
    }
    bool CancelRequested() override {
        ++log_.polls;
        // Each poll is counted. With no cancel function set, the answer is always false.
        return log_.cancel && log_.cancel();
    }

private:
    ProgressLog& log_;
};

class RecordingWindows : public TransferWindowFactory {
public:
    // Records the task name and returns a new progress object that writes to the same log, so all
    // windows of one fixture share it.
    std::unique_ptr<TransferProgress> Open(std::string_view task) override {
        log.tasks.emplace_back(task);
        return std::make_unique<RecordingProgress>(log);
    }
    ProgressLog log;
};

// A client talking to a fresh loopback server.
struct NetFixture {
    LoopbackServer server;
    ZLibClass zlib;
    // server and zlib are declared before net and so are built first; net needs the server's root
    // and a live zlib.
    NetClass net{zlib, server.Root()};
    RecordingWindows windows;

    // The transfer windows are attached in the constructor body, after every member, including
    // windows, has been built.
    NetFixture() { net.SetTransferWindows(&windows); }
    std::string Url() const { return server.Root() + "Vorel/QuorinV7.php"; }
    void Answer(const std::string& body) { server.Script({LoopbackServer::Ok(body)}); }
    // Reads the body of the newest recorded request, so at least one request must have been made.
    std::string LastBody() { return LoopbackServer::BodyOf(server.Requests().back()); }
    // Logs in as "user" with the given id; tests check that this name survives later failures.
    void LogIn(const std::string& id = "123") {
        Answer("0 " + id);
        net.Authenticate("user", "pw");
    }
};

} // namespace vorel::test
