#pragma once

#include <cstdint>
#include <string_view>

// The constant arguments the windows pass to NetClass. Task texts are UTF-8
// here; pass them through vorel::Local() before handing them to NetClass.
namespace vorel::NetCallerArgs {

// Catalog identifiers select the kind of file on the server.
inline constexpr std::string_view kCatalogListID = "10";
inline constexpr std::string_view kInfoCatalogID = "20";
inline constexpr std::string_view kAudioCatalogID = "30";

// The catalog itself is file 1 of its kind.
inline constexpr std::string_view kCatalogListFileID = "1";

// Server-side directories of each kind of file, relative to the script.
inline constexpr std::string_view kCatalogListPath = "../../db/";
inline constexpr std::string_view kAudioPath = "../../db/";
inline constexpr std::string_view kInfoPath = "../../db/V1/";
inline constexpr std::string_view kClientPath = "../../db/ExeFile/";

// The version this program reports to CheckVersion.
inline constexpr std::string_view kClientVersion = "31";

// Forum pages start at 0; new topics are posted with status 0.
inline constexpr int32_t kForumStart = 0;
inline constexpr int32_t kNewTopicStatus = 0;

// Progress window task texts (UTF-8).
inline constexpr std::string_view kTaskDownloadCatalog = "下载目录信息";
inline constexpr std::string_view kTaskUploadCatalog = "上载目录信息";
inline constexpr std::string_view kTaskDownloadAudio = "下载音频文件";
inline constexpr std::string_view kTaskDownloadInfo = "下载复读信息";
inline constexpr std::string_view kTaskUploadAudio = "上传音频文件";
inline constexpr std::string_view kTaskUploadInfo = "上传复读信息";
inline constexpr std::string_view kTaskDownloadClient = "下载软件更新";

} // namespace vorel::NetCallerArgs
