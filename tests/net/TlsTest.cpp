/*
 * Runs downloads over TLS against a loopback server whose certificate is signed by an authority
 * the test creates in a temporary directory. A client told to trust that authority's file
 * downloads normally. A client without it fails the handshake, raises the secure-connection
 * sentence, reports the SecureFailure phase, and no request reaches the server.
 */
#include "NetTestSupport.h"
#include "foundation/TextCodec.h"
#include "net/EHttpClientException.h"
#include "net/HttpPhase.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vorel;
using namespace vorel::test;

namespace {

// A certificate authority of its own and a server certificate it signed.
class TlsTest : public ::testing::Test {
protected:
    // The script path comes from the build as VOREL_TEST_CA_SCRIPT and is quoted for the shell. It
    // must write server.pem, server.key and ca.pem into dir. If it fails, the ASSERT ends SetUp
    // before any server is built.
    void SetUp() override {
        const std::string command =
            std::string("sh '") + VOREL_TEST_CA_SCRIPT + "' '" + dir.Path().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        server = std::make_unique<LoopbackServer>(dir.File("server.pem"), dir.File("server.key"));
    }
    // dir is declared before server, so it is destroyed after the server that uses its files.
    TempDir dir;
    std::unique_ptr<LoopbackServer> server;
    ZLibClass zlib;
};

} // namespace

TEST_F(TlsTest, HttpsWorksWithTheServersAuthority) {
    NetClass net(zlib, server->Root());
    // Trusting the test authority's file is what lets the handshake succeed; the next test leaves
    // it out.
    net.HttpClient().SetCertificateAuthorityFile(dir.File("ca.pem"));
    server->Script({LoopbackServer::Ok(Compressed("secret file"))});
    MemoryStreamClass file;
    net.DownloadByID("t", "30", "1", "../../db/", file);
    EXPECT_EQ(Contents(file), "secret file");
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_TRUE(server->Requests()[0].starts_with("POST /Vorel/QuorinV7.php HTTP/1.1\r\n"));
}

TEST_F(TlsTest, UnknownAuthorityIsRefused) {
    NetClass net(zlib, server->Root());
    RecordingWindows windows;
    net.SetTransferWindows(&windows);
    server->Script({LoopbackServer::Ok(Compressed("x"))});
    MemoryStreamClass file;
    try {
        net.DownloadByID("t", "30", "1", "../../db/", file);
        ADD_FAILURE() << "no failure";
    } catch (const EHttpClientException& e) {
        EXPECT_EQ(e.Summary(), Local("无法与服务器 127.0.0.1:") + std::to_string(server->Port()) +
                                   Local(" 建立安全连接，请检查系统时间和证书设置或稍后再试"));
    }
    const auto& codes = windows.log.statuses;
    // The failed handshake must be reported to the transfer window as SecureFailure.
    EXPECT_NE(std::find(codes.begin(), codes.end(), uint32_t(HttpPhase::SecureFailure)),
              codes.end());
    // The handshake fails before any HTTP request is sent, so the server records none.
    EXPECT_TRUE(server->Requests().empty());
}
