/*
 * Holds the credit lists shown to users: the libraries the client links and those the server adds.
 * Each entry carries a licence and a use in UTF-8 Chinese text. Both lists are returned as spans
 * over constexpr arrays.
 */
#include "shell/LibraryCredits.h"

#include <array>

namespace vorel {

namespace {

// Static storage, so the spans handed out stay valid for the program's whole run.
constexpr std::array kClient{
    LibraryCredit{"Qt 6", "GNU LGPL 3", "窗口、菜单、列表和对话框"},
    LibraryCredit{"QtKeychain", "BSD 2-Clause", "在系统密钥环中保存登录口令"},
    LibraryCredit{"libmpg123", "GNU LGPL 2.1", "MP3 解码"},
    LibraryCredit{"SDL2", "zlib", "声音输出"},
    LibraryCredit{"libcurl", "curl 许可证", "联网"},
    LibraryCredit{"zlib", "zlib", "数据压缩"},
    LibraryCredit{"ICU", "Unicode/ICU 许可证", "听写评分的分词和文字规范化"},
    LibraryCredit{"SoundTouch", "GNU LGPL 2.1 或更新版本", "变速不变调"},
    LibraryCredit{"libsodium", "ISC", "校验更新包的签名"},
    LibraryCredit{"libFLAC", "BSD 3-Clause", "保存和读取我的录音"},
};

// Only the server's extra libraries; a full server list is Client() followed by these.
constexpr std::array kServerOnly{
    LibraryCredit{"SQLite", "公有领域", "服务器数据库"},
    LibraryCredit{"libmicrohttpd", "GNU LGPL 2.1 或更新版本", "服务器的 HTTP 协议"},
    LibraryCredit{"libpq", "PostgreSQL 许可证", "服务器的 PostgreSQL 数据库连接"},
};

} // namespace

std::span<const LibraryCredit> LibraryCredits::Client() {
    return kClient;
}

std::span<const LibraryCredit> LibraryCredits::ServerOnly() {
    return kServerOnly;
}

} // namespace vorel
