/*
 * Builds the local texts and the percentage of the transfer window. A connection phase code is
 * looked up in a fixed table of phase and text pairs. Byte counts appear as kilobytes with two
 * decimals, and progress as a whole percent between 0 and 100.
 */
#include "net/ProgressTexts.h"

#include "foundation/TextCodec.h"
#include "net/HttpPhase.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace vorel {

namespace {

// Searched linearly by the numeric value of each phase, so row order does not matter and a code
// without a row gets the unknown text.
constexpr std::pair<HttpPhase, std::string_view> kStatusTexts[] = {
    {HttpPhase::ResolvingName, "查询服务器IP地址"},
    {HttpPhase::NameResolved, "成功找到服务器IP地址"},
    {HttpPhase::ConnectingToServer, "正在连接服务器"},
    {HttpPhase::ConnectedToServer, "成功连入服务器"},
    {HttpPhase::SendingRequest, "发送信息请求至服务器"},
    {HttpPhase::RequestSent, "成功发送信息请求至服务器"},
    {HttpPhase::ReceivingResponse, "等待服务器响应请求"},
    {HttpPhase::ResponseReceived, "收到服务器响应"},
    {HttpPhase::ClosingConnection, "正在关闭服务器连接"},
    {HttpPhase::ConnectionClosed, "成功关闭服务器连接"},
    {HttpPhase::HandleCreated, "连接句柄已创建"},
    {HttpPhase::HandleClosing, "连接句柄已终止"},
    {HttpPhase::Redirect, "HTTP请求可能被重定向"},
    {HttpPhase::IntermediateResponse, "从服务器接收到一个中间状态码"},
    {HttpPhase::SecureFailure, "完全套接层(SSL)证书连接服务器时出错"},
    {HttpPhase::HeadersAvailable, "接收的响应头有效"},
    {HttpPhase::DataAvailable, "接收数据已准备完毕"},
    {HttpPhase::ReadComplete, "服务器数据成功读取"},
    {HttpPhase::WriteComplete, "数据成功上传至服务器"},
    {HttpPhase::RequestError, "发送HTTP请求时出错"},
    {HttpPhase::SendRequestComplete, "请求完成"},
};

std::string KBytes(int64_t bytes) {
    char text[64];
    // 1536 bytes give "1.50"; the width 2 is only a minimum, so larger values are never cut.
    std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(bytes) / 1024.0);
    return text;
}

} // namespace

std::string ProgressTexts::StatusText(uint32_t code) {
    for (const auto& [phase, text] : kStatusTexts)
        if (static_cast<uint32_t>(phase) == code)
            return Local(text);
    return Local("不明状态: ") + std::to_string(code);
}

std::string ProgressTexts::BytesText(std::string_view verb, int64_t done, int64_t total) {
    // DownloadText(1536, 10240) gives the verb, "1.50", the middle text, "10.00" and the closing
    // text.
    return Local(verb) + KBytes(done) + Local("K 字节，共 ") + KBytes(total) + Local("K 字节");
}

std::string ProgressTexts::DownloadText(int64_t received, int64_t total) {
    return BytesText("已下载 ", received, total);
}

std::string ProgressTexts::UploadText(int64_t sent, int64_t total) {
    return BytesText("已发送 ", sent, total);
}

int ProgressTexts::Percent(int64_t done, int64_t total) {
    // A zero or negative total gives 0, and done at or past total gives 100; 512 of 2048 gives 25,
    // and the clamp turns a negative done into 0.
    if (total <= 0)
        return 0;
    if (done >= total)
        return 100;
    // Both are stream sizes (below 2^31), so done × 100 cannot overflow.
    return static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
}

} // namespace vorel
