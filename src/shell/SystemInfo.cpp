/*
 * Gathers system facts for display: an operating-system line from os-release and uname, and total
 * and available memory from /proc/meminfo. Reading the files is kept apart from parsing them
 * (OperatingSystemFrom, MemInfoBytes), so the parsers work on text they are given. A file that
 * cannot be read yields an empty string, which the parsers turn into an empty name or 0 bytes.
 */
#include "shell/SystemInfo.h"

#include <fstream>
#include <iterator>
#include <sys/utsname.h>

namespace vorel {

namespace {

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable file gives an empty string, not an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

// The value of KEY=value or KEY="value" in os-release text.
std::string OsReleaseValue(std::string_view text, std::string_view key) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // The key must start the line and be followed directly by '=', so NAME matches neither
        // PRETTY_NAME=x nor NAMES=x.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=') {
            std::string_view value = line.substr(key.size() + 1);
            // One pair of matching quotes is stripped: NAME="My OS" gives My OS; escapes inside
            // are left as they are.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            // The first matching line wins.
            return std::string(value);
        }
        start = end + 1;
    }
    return {};
}

} // namespace

std::string SystemInfo::OperatingSystemFrom(std::string_view osRelease, std::string_view kernel) {
    std::string name = OsReleaseValue(osRelease, "NAME");
    // Skips empty parts and adds a space only after a non-empty name: NAME="My OS", VERSION_ID=12
    // and kernel K give "My OS 12 (K)", and with no os-release the result is just "(K)".
    const auto add = [&name](std::string_view part) {
        if (part.empty())
            return;
        if (!name.empty())
            name.push_back(' ');
        name.append(part);
    };
    add(OsReleaseValue(osRelease, "VERSION_ID"));
    if (!kernel.empty()) {
        std::string wrapped = "(";
        wrapped.append(kernel);
        wrapped.push_back(')');
        add(wrapped);
    }
    return name;
}

std::string SystemInfo::OperatingSystem() {
    std::string release = ReadFile("/etc/os-release");
    // /etc/os-release first, /usr/lib/os-release as the fallback.
    if (release.empty())
        release = ReadFile("/usr/lib/os-release");
    utsname system{};
    std::string kernel;
    // If uname fails, the kernel part is left out.
    if (::uname(&system) == 0)
        kernel = std::string(system.sysname) + " " + system.release;
    return OperatingSystemFrom(release, kernel);
}

uint64_t SystemInfo::MemInfoBytes(std::string_view memInfo, std::string_view name) {
    const std::string key = std::string(name) + ":";
    size_t at = memInfo.find(key);
    // A match counts only at the start of a line, so looking up Active skips the "Active:" inside
    // "Inactive:".
    while (at != std::string_view::npos && at != 0 && memInfo[at - 1] != '\n')
        at = memInfo.find(key, at + 1);
    if (at == std::string_view::npos)
        return 0;
    uint64_t kilobytes = 0;
    // Digits are gathered across spaces and tabs and stop at any other character: "MemTotal:  16
    // kB" reads 16 and stops at 'k'.
    for (size_t i = at + key.size(); i < memInfo.size() && memInfo[i] != '\n'; ++i) {
        const char c = memInfo[i];
        if (c >= '0' && c <= '9')
            kilobytes = kilobytes * 10 + static_cast<uint64_t>(c - '0');
        else if (c != ' ' && c != '\t')
            break;
    }
    // The values are in kB, so 16 becomes 16384 bytes; a missing key gives 0.
    return kilobytes * 1024;
}

uint64_t SystemInfo::TotalMemory() {
    return MemInfoBytes(ReadFile("/proc/meminfo"), "MemTotal");
}

uint64_t SystemInfo::AvailableMemory() {
    return MemInfoBytes(ReadFile("/proc/meminfo"), "MemAvailable");
}

// Bytes are floored to whole kilobytes: 1234567890 bytes is 1205632 kB, shown as "1,205,632 KB".
std::string SystemInfo::FormatKilobytes(uint64_t bytes) {
    const std::string digits = std::to_string(bytes / 1024);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each group of three counted from the right: with 7 digits, before i
        // = 1 and i = 4.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out + " KB";
}

} // namespace vorel
