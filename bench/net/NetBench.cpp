// Download and reply-parsing figures, each against a peer measured in the
// same run:
//   download-ratio      DownloadByID of a 50 MB zlib file from a loopback
//                       server / (curl -s -o of the same URL + zlib inflate)
//   parse-topics-mbps   GetTopics' reader over a 10,000-topic reply
//   parse-topics-ratio  the same / a plain memchr scan of the same bytes
#include "BenchTiming.h"
#include "LoopbackServer.h"
#include "foundation/MemoryStreamClass.h"
#include "net/ForumListClass.h"
#include "net/NetClass.h"
#include "net/NetStreamClass.h"
#include "net/ZLibClass.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vorel;
using vorel::bench::BestSeconds;

namespace {

// Text-like bytes of about four bits each, so the zlib file is about half
// the size of its content.
std::string Content(size_t size) {
    // The fixed seed makes every run produce the same bytes. Each byte is one of the 16 letters
    // 'a' through 'p', taken from the low four bits of each draw.
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>('a' + (random() & 15));
    return bytes;
}

std::string Deflate(const std::string& bytes) {
    // compressBound gives room for the worst case. compress2 then overwrites size with the packed
    // length, which the resize below cuts to; level 1 is zlib's fastest setting.
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 1) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// The peer's half of the work: it reads the whole file curl wrote and inflates it in 64 KiB
// chunks. It returns the inflated byte count so the caller can check it against the content.
size_t InflateFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string packed((std::istreambuf_iterator<char>(file)), {});
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    std::vector<char> out;
    std::vector<char> chunk(1 << 16);
    int result = Z_OK;
    // Each pass appends only the bytes inflate produced (the chunk size less avail_out). Any
    // result other than Z_OK ends the loop, and only Z_STREAM_END counts as a complete stream.
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        throw std::runtime_error("peer inflate failed");
    return out.size();
}

void DownloadRatio() {
    // The server sends the packed bytes. The size check below requires DownloadByID to leave the
    // inflated content in the stream, so both sides pay for the transfer and the inflation.
    const std::string content = Content(86u * 1000 * 1000);
    const std::string packed = Deflate(content);
    test::LoopbackServer server;
    server.SetDefaultReply({test::LoopbackServer::Ok(packed)});
    ZLibClass zlib;
    NetClass net(zlib, server.Root());
    const std::string url = server.Root() + "Vorel/QuorinV7.php";

    const double ours = BestSeconds(
        [&] {
            MemoryStreamClass file;
            net.DownloadByID("bench", "30", "1", "../../db/", file);
            if (file.GetSize() != static_cast<int64_t>(content.size()))
                throw std::runtime_error("download incomplete");
        },
        3);
    const std::string path =
        (std::filesystem::temp_directory_path() / "vorel_bench_net.zlib").string();
    // The path and URL are single-quoted so the shell passes each as one argument.
    const std::string command = "curl -s -o '" + path + "' '" + url + "'";
    const double peer = BestSeconds(
        [&] {
            if (std::system(command.c_str()) != 0)
                throw std::runtime_error("curl failed");
            if (InflateFile(path) != content.size())
                throw std::runtime_error("peer download incomplete");
        },
        3);
    std::filesystem::remove(path);
    std::printf("download-zlib-mb: %.1f\n", static_cast<double>(packed.size()) / 1e6);
    // The peer's time is divided by ours, so a value above 1 means DownloadByID beat curl plus
    // inflate.
    std::printf("download-ratio: %.3f\n", peer / ours);
}

std::string Field(const std::string& text) {
    // Each field is wrapped in a backslash-< and backslash-> pair, so every topic carries 16
    // backslashes: 8 fields of 2 each.
    return "\\<" + text + "\\>";
}

void ParseTopics() {
    // The leading "0 " is the status that ReadStatus consumes before ReadTopics.
    std::string reply = "0 ";
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        reply += Field(n) + Field("0") + Field("A title for topic number " + n) +
                 Field("user" + n) + Field("123") + Field("45") + Field("2024-03-07 09:05:04") +
                 Field("2024-03-06 18:00:00") + " ";
    }
    NetStreamClass stream;
    stream.WriteText(reply);
    int32_t topics = 0;
    const double parse = BestSeconds(
        [&] {
            ForumListClass list;
            // Rewinding on every pass makes each timed pass parse the whole reply again. The fresh
            // list makes Count reflect a single pass.
            stream.SetPosition(0);
            stream.ReadStatus();
            stream.ReadTopics(list);
            topics = list.Count();
        },
        20);
    if (topics != 10000)
        throw std::runtime_error("topics lost");
    // The memchr baseline only counts backslashes. For 10,000 topics it finds 160,000, and the
    // check below puts the count to use.
    size_t found = 0;
    const double scan = BestSeconds(
        [&] {
            found = 0;
            const char* at = reply.data();
            const char* end = reply.data() + reply.size();
            while ((at = static_cast<const char*>(std::memchr(at, '\\', size_t(end - at)))) !=
                   nullptr) {
                ++found;
                ++at;
            }
        },
        20);
    if (found == 0)
        throw std::runtime_error("scan found nothing");
    const double megabytes = static_cast<double>(reply.size()) / 1e6;
    std::printf("parse-topics-mbps: %.1f\n", megabytes / parse);
    // Scan time over parse time gives the share of a bare memchr pass's speed that the topic
    // reader reaches.
    std::printf("parse-topics-ratio: %.4f\n", scan / parse);
}

} // namespace

int main() {
    // ParseTopics runs before the download figures. Any exception from either prints its message
    // and exits with status 1.
    try {
        ParseTopics();
        DownloadRatio();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorel_bench_net: %s\n", e.what());
        return 1;
    }
    return 0;
}
