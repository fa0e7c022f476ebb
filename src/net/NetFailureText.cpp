/*
 * Turns a failed request into the local-text sentence a learner reads, and reduces a URL to the
 * "host:port" that sentence names. Sentence picks one fixed sentence per failure kind around the
 * server name and sends Status failures through StatusSentence. ForLearner picks between a request
 * exception's summary and its message.
 */
#include "net/NetFailureText.h"

#include "foundation/TextCodec.h"
#include "net/EHttpClientException.h"

#include <iostream>

namespace vorel {

namespace {

// Three cases: exactly 404 gets a sentence without the code; 500 and above, and every other value
// (for example 403 or 0), carry the decimal code.
std::string StatusSentence(const std::string& server, long status) {
    const std::string code = std::to_string(status);
    if (status == 404)
        return Local("服务器 ") + server + Local(" 上没有所请求的内容（404），请稍后再试");
    if (status >= 500)
        return Local("服务器 ") + server + Local(" 出现故障（") + code + Local("），请稍后再试");
    return Local("服务器 ") + server + Local(" 拒绝了请求（") + code + Local("），请稍后再试");
}

} // namespace

std::string NetFailureText::Sentence(NetFailure failure, std::string_view server, long status) {
    const std::string name(server);
    switch (failure) {
    case NetFailure::Connect:
        return Local("无法连接服务器 ") + name + Local("，请检查网络或稍后再试");
    case NetFailure::Resolve:
        return Local("找不到服务器 ") + name + Local("，请检查网络或服务器地址");
    case NetFailure::TimeOut:
        return Local("服务器 ") + name + Local(" 长时间没有响应，请检查网络或稍后再试");
    case NetFailure::Secure:
        return Local("无法与服务器 ") + name +
               Local(" 建立安全连接，请检查系统时间和证书设置或稍后再试");
    case NetFailure::Status:
        return StatusSentence(name, status);
    // Other leaves the switch, so the fallback after it also serves any value outside the listed
    // kinds.
    case NetFailure::Other:
        break;
    }
    return Local("与服务器 ") + name + Local(" 的通信中断，请检查网络或稍后再试");
}

std::string NetFailureText::ForLearner(const Exception& failure) {
    const auto* request = dynamic_cast<const EHttpClientException*>(&failure);
    // Anything but a request exception, or one whose summary adds nothing to its message, shows
    // its message and logs nothing.
    if (request == nullptr || request->Summary() == request->Message())
        return failure.Message();
    std::cerr << request->Message() << '\n';
    return request->Summary();
}

std::string NetFailureText::ServerOf(std::string_view url) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::string(url);
    const std::string_view scheme = url.substr(0, schemeEnd);
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest = rest.substr(at + 1);
    if (rest.empty())
        return std::string(url);
    // A port follows the last colon, unless that colon is inside an IPv6 "[...]".
    const size_t colon = rest.rfind(':');
    const size_t bracket = rest.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket))
        return std::string(rest);
    return std::string(rest) + (scheme == "https" ? ":443" : ":80");
}

} // namespace vorel
