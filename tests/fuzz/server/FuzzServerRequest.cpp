// Feeds arbitrary request bodies through the server's request handler, with
// a store in a temporary directory. The first byte picks the content type
// (form, multipart with the boundary "XYZ", or another type); the rest is the
// body. A few users, a lesson and a topic exist, so that requests carrying
// their numbers reach the actions behind the login.
#include "server/Credentials.h"
#include "server/RequestHandler.h"
#include "server/ServerClock.h"
#include "server/SqliteStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct World {
    std::filesystem::path directory;
    std::unique_ptr<vorel::SqliteStore> store;
    vorel::Credentials credentials{vorel::Credentials::Cost::Minimal, 1};
    vorel::ServerClock clock;
    std::unique_ptr<vorel::RequestHandler> handler;

    World() {
        char pattern[] = "/tmp/vorel-fuzz-server-XXXXXX";
        directory = ::mkdtemp(pattern);
        store = std::make_unique<vorel::SqliteStore>(directory);
        const auto user = store->CreateUser("u", credentials.Hash("p"), false);
        // A fixed access number the corpus can use: 1.
        store->AddSession(vorel::Credentials::AccessHash("1"), *user, clock.NowMs());
        store->AddLesson(*user, "a.info", "a.mp3");
        store->AddTopic(0, "t", "u", "c", "2026-01-01 00:00");
        vorel::RequestHandler::Settings settings;
        settings.sessionIdleMs = 1000LL * 60 * 60 * 24 * 365;
        settings.maxAudioBytes = 1u << 20;
        settings.maxTreeBytes = 1u << 20;
        handler = std::make_unique<vorel::RequestHandler>(*store, credentials, clock, settings);
    }
    ~World() {
        handler.reset();
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0)
        return 0;
    static const char* const types[] = {"application/x-www-form-urlencoded",
                                        "multipart/form-data; boundary=XYZ", "text/plain"};
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    vorel::RequestForm form;
    const auto parsed = form.Parse(types[data[0] % 3], body);
    world.handler->Handle({"127.0.0.1", form, parsed});
    return 0;
}
