#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

// Facts about the computer for the about box.
class SystemInfo {
public:
    // The operating system's own name and version, for example
    // "Debian GNU/Linux 12 (Linux 6.1.0-18-amd64)"; empty when unknown.
    static std::string OperatingSystem();
    // Physical memory in bytes; 0 when unknown.
    static uint64_t TotalMemory();
    static uint64_t AvailableMemory();

    // bytes / 1,024 with thousands separators and " KB": 524,288,000 bytes
    // give "512,000 KB".
    static std::string FormatKilobytes(uint64_t bytes);

    // The parts that read files, open for tests.
    static std::string OperatingSystemFrom(std::string_view osRelease, std::string_view kernel);
    // A "Name:   12345 kB" line of /proc/meminfo, in bytes.
    static uint64_t MemInfoBytes(std::string_view memInfo, std::string_view name);
};

} // namespace vorel
