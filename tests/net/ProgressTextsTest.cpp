/*
 * Checks ProgressTexts: the text for each connection status code, unknown codes printed as decimal
 * numbers, byte counts shown in kilobytes with two decimals, and a percent clamped to 0 to 100.
 */
#include "net/ProgressTexts.h"
#include "foundation/TextCodec.h"
#include "net/HttpPhase.h"

#include <gtest/gtest.h>

using namespace vorel;

TEST(ProgressTexts, StatusTextsOfKnownAndUnknownCodes) {
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {0x1, "查询服务器IP地址"},
        {0x8, "成功连入服务器"},
        {0x10000, "完全套接层(SSL)证书连接服务器时出错"},
        {0x400000, "请求完成"},
        {0x1000, "不明状态: 4096"},
        {0x0, "不明状态: 0"},
        {0xFFFFFFFF, "不明状态: 4294967295"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(ProgressTexts::StatusText(code), Local(text)) << code;
}

// 1536 bytes is 1536/1024 = 1.50K. A total of 0 prints as 0.00K rather than failing.
TEST(ProgressTexts, ByteCountsInKilobytesWithTwoDecimals) {
    EXPECT_EQ(ProgressTexts::DownloadText(1536, 0), Local("已下载 1.50K 字节，共 0.00K 字节"));
    EXPECT_EQ(ProgressTexts::UploadText(0, 2048), Local("已发送 0.00K 字节，共 2.00K 字节"));
    EXPECT_EQ(ProgressTexts::DownloadText(10 * 1024 * 1024, 10 * 1024 * 1024),
              Local("已下载 10240.00K 字节，共 10240.00K 字节"));
}

// A zero total gives 0. 199 of 200 floors to 99, values at the int32 limit do not overflow, and
// done above total is capped at 100.
TEST(ProgressTexts, PercentIsIntegerDivisionWithinRange) {
    EXPECT_EQ(ProgressTexts::Percent(0, 0), 0);
    EXPECT_EQ(ProgressTexts::Percent(500, 0), 0);
    EXPECT_EQ(ProgressTexts::Percent(199, 200), 99);
    EXPECT_EQ(ProgressTexts::Percent(2147483647, 2147483647), 100);
    EXPECT_EQ(ProgressTexts::Percent(2147483646, 2147483647), 99);
    EXPECT_EQ(ProgressTexts::Percent(900, 300), 100);
}
