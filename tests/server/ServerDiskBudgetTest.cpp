// Request bodies that wait on disk, against clients that would fill it: a
// total, a share per address and a free-space floor, and large bodies only
// from addresses a learner logged in from.
#include "RawHttp.h"
#include "ServerTestSupport.h"
#include "net/MultipartBodyClass.h"
#include "net/NetStreamClass.h"
#include "server/SpillBudget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

using namespace vorel;
using namespace vorel::test;
using namespace std::chrono_literals;

namespace {

const std::string kMultipart = "multipart/form-data; boundary=b";

// A request from a client behind the proxy at that address.
std::string From(const std::string& address, const std::string& type, size_t declared) {
    const std::string head = Head(type, declared);
    return head.substr(0, head.size() - 2) + "X-Forwarded-For: " + address + "\r\n\r\n";
}

// An upload of a lesson's audio: bytes of file data, then the session.
std::string UploadBody(size_t fileBytes, const std::string& access) {
    return "\r\n--b\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"up_tmp.dat\""
           "\r\n\r\n" +
           std::string(fileBytes, 'x') +
           "\r\n--b\r\nContent-Disposition: form-data; name=\"AccessID\"\r\n\r\n" + access +
           "\r\n--b\r\nContent-Disposition: form-data; name=\"ActionName\"\r\n\r\nUPLOAD2"
           "\r\n--b\r\nContent-Disposition: form-data; name=\"CatalogID\"\r\n\r\n30"
           "\r\n--b\r\nContent-Disposition: form-data; name=\"FileID\"\r\n\r\n999\r\n--b--\r\n";
}

class ServerDiskBudgetTest : public ::testing::TestWithParam<StoreKind>, public ServerFixture {
protected:
    ServerDiskBudgetTest() : ServerFixture(GetParam()) {
        Stop();
        http.trustForwardedFor = true;
        http.spillAboveBytes = 64u << 10;
        http.spoolDirectory = spool;
        std::filesystem::create_directories(spool);
        Start();
    }

    // Registers a user from address; his access number.
    std::string RegisterFrom(const std::string& address, const std::string& name) {
        const std::string body = "ActionName=REGISTER_USER&username=" + name + "&passwd=pw";
        Socket socket(server->Port());
        EXPECT_TRUE(socket.Send(From(address, kForm, body.size()) + body));
        const std::string reply = socket.Receive(5s);
        NetStreamClass stream;
        Fill(stream, reply.substr(reply.find("\r\n\r\n") + 4));
        if (!stream.ReadStatus() || !stream.ReadNumber())
            return {};
        return stream.Token();
    }

    const std::filesystem::path spool = dir.Path() / "spool";
};

} // namespace

TEST_P(ServerDiskBudgetTest, OnlyAddressesALearnerLoggedInFromSendMoreThanAForm) {
    const size_t large = 2u << 20;
    // Nobody logged in from 10.0.0.1: the upload is refused before it is read.
    Socket stranger(server->Port());
    ASSERT_TRUE(stranger.Send(From("10.0.0.1", kMultipart, UploadBody(large, "1").size())));
    EXPECT_EQ(WordOfHttp(stranger.Receive(5s)), "登录已过期，请重新登录");
    EXPECT_EQ(server->SpilledBytes(), 0u);
    // A body of a form's size is read as any other (and wants a session).
    const std::string small = UploadBody(1000, "");
    Socket form(server->Port());
    ASSERT_TRUE(form.Send(From("10.0.0.1", kMultipart, small.size()) + small));
    EXPECT_EQ(WordOfHttp(form.Receive(5s)), "请先登录");

    // Once a learner logs in from there, the upload is read and checked.
    const std::string access = RegisterFrom("10.0.0.1", "alice");
    ASSERT_FALSE(access.empty());
    const std::string body = UploadBody(large, access);
    Socket upload(server->Port());
    ASSERT_TRUE(upload.Send(From("10.0.0.1", kMultipart, body.size()) + body));
    EXPECT_EQ(WordOfHttp(upload.Receive(10s)), "你没有修改这个课文的权限");
    // Other addresses are still strangers.
    Socket other(server->Port());
    ASSERT_TRUE(other.Send(From("10.0.0.2", kMultipart, body.size())));
    EXPECT_EQ(WordOfHttp(other.Receive(5s)), "登录已过期，请重新登录");
}

TEST_P(ServerDiskBudgetTest, SpilledBodiesStayWithinATotalAndAShareOfEachAddress) {
    Stop();
    http.spill = {7u << 20, 4u << 20, 0};
    Start();
    std::vector<std::string> access;
    for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        access.push_back(RegisterFrom(address, std::string("u") + address));
    // Uploads of 3 MB each, their bodies still coming.
    const std::string body = UploadBody(3u << 20, access[0]);
    struct Case {
        const char* address;
        bool admitted;
    };
    const Case cases[] = {
        {"10.0.0.1", true},  {"10.0.0.1", false}, // past the address's 4 MB
        {"10.0.0.2", true},  {"10.0.0.3", false}, // past the total of 7 MB
        {"10.0.0.2", false},
    };
    std::vector<std::unique_ptr<Socket>> uploads;
    for (const auto& c : cases) {
        uploads.push_back(std::make_unique<Socket>(server->Port()));
        ASSERT_TRUE(uploads.back()->Send(From(c.address, kMultipart, body.size()) +
                                         body.substr(0, 100'000)));
        const std::string reply = uploads.back()->Receive(c.admitted ? 500ms : 5s);
        EXPECT_EQ(reply.empty() ? "<reading>" : WordOfHttp(reply),
                  c.admitted ? "<reading>" : "服务器繁忙，请稍后再试")
            << c.address;
        EXPECT_LE(server->SpilledBytes(), 7u << 20);
    }
    std::cout << "disk budget 7 MB (4 MB an address): " << server->SpilledBytes()
              << " bytes held by 2 of 5 uploads of 3 MB" << std::endl;
    // A finished upload gives its room back.
    ASSERT_TRUE(uploads[0]->Send(body.substr(100'000)));
    EXPECT_EQ(WordOfHttp(uploads[0]->Receive(10s)), "你没有修改这个课文的权限");
    ASSERT_TRUE(Soon([&] { return server->SpilledBytes() <= (3u << 20); }));
    Socket later(server->Port());
    ASSERT_TRUE(later.Send(From("10.0.0.3", kMultipart, body.size()) + body));
    EXPECT_EQ(WordOfHttp(later.Receive(10s)), "你没有修改这个课文的权限");
}

TEST_P(ServerDiskBudgetTest, NoBodyIsSpilledIntoTheFreeSpaceFloor) {
    Stop();
    http.spill.freeFloorBytes = SpillBudget::FreeBytes(spool) + (1u << 30);
    Start();
    const std::string access = RegisterFrom("10.0.0.1", "alice");
    const std::string body = UploadBody(1u << 20, access);
    Socket upload(server->Port());
    ASSERT_TRUE(upload.Send(From("10.0.0.1", kMultipart, body.size())));
    EXPECT_EQ(WordOfHttp(upload.Receive(5s)), "服务器繁忙，请稍后再试");
    // A body small enough for memory is served as always.
    const std::string small = UploadBody(10'000, access);
    Socket form(server->Port());
    ASSERT_TRUE(form.Send(From("10.0.0.1", kMultipart, small.size()) + small));
    EXPECT_EQ(WordOfHttp(form.Receive(5s)), "你没有修改这个课文的权限");
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerDiskBudgetTest, BothStores(), StoreName);

TEST(SpillBudgetTest, ReservationsGrowWithinEveryBoundAndComeBack) {
    uint64_t free = 100;
    SpillBudget budget("/", {50, 30, 20}, [&](const auto&) { return free; });
    SpillBudget::Reservation a;
    SpillBudget::Reservation b;
    SpillBudget::Reservation c;
    EXPECT_TRUE(budget.Grow(a, "x", 20));
    EXPECT_FALSE(budget.Grow(a, "x", 31)) << "past the address's share";
    EXPECT_EQ(a.Bytes(), 20u);
    EXPECT_TRUE(budget.Grow(b, "y", 30));
    EXPECT_FALSE(budget.Grow(c, "z", 1)) << "past the total";
    a.Release();
    free = 45;
    EXPECT_FALSE(budget.Grow(c, "z", 1)) << "into the floor: 30 held and 20 kept free";
    free = 100;
    EXPECT_TRUE(budget.Grow(c, "z", 20));
    EXPECT_EQ(budget.Reserved(), 50u);
    {
        SpillBudget::Reservation gone;
        EXPECT_FALSE(budget.Grow(gone, "w", 1));
    }
    b.Release();
    c.Release();
    EXPECT_EQ(budget.Reserved(), 0u);
}
