#include "foundation/TextCodec.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vorel {

namespace {

// One conversion descriptor per thread and direction.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between UTF-8 and GB18030");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string Convert(std::string_view in, std::string_view replacement) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.reserve(in.size() * 3 / 2 + 4);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[4096];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                // EILSEQ or EINVAL (truncated sequence): replace one byte.
                out.append(replacement);
                ++src;
                --srcLeft;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

// One direction of conversion. Each thread opens its own converter on first
// use (its slot); opening may need a descriptor (glibc loads the conversion
// module), so a thread that finds none free shares the converter opened
// first, which stays open for the life of the process.
class Direction {
public:
    struct Slot {
        std::unique_ptr<Converter> own;
        bool tried = false;
    };

    Direction(const char* to, const char* from, const char* replacement)
        : to_(to), from_(from), replacement_(replacement), shared_(to, from) {}

    std::string Convert(Slot& slot, std::string_view in) {
        if (!slot.tried) {
            slot.tried = true;
            try {
                slot.own = std::make_unique<Converter>(to_, from_);
            } catch (const std::runtime_error&) {
                slot.own.reset();
            }
        }
        if (slot.own)
            return slot.own->Convert(in, replacement_);
        std::lock_guard lock(sharedMutex_);
        return shared_.Convert(in, replacement_);
    }

private:
    const char* to_;
    const char* from_;
    const char* replacement_;
    std::mutex sharedMutex_;
    Converter shared_;
};

Direction& ToUtf8Direction() {
    static Direction direction("UTF-8", "GB18030", "\xEF\xBF\xBD");
    return direction;
}

Direction& FromUtf8Direction() {
    static Direction direction("GB18030", "UTF-8", "?");
    return direction;
}

// The shared converters are opened when the program starts, while
// descriptors are surely free (a server may run out of them later). A
// system without them fails at the first conversion instead.
[[maybe_unused]] const bool kOpenedAtStart = [] {
    try {
        (void)ToUtf8Direction();
        (void)FromUtf8Direction();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}();

} // namespace

std::string TextCodec::ToUtf8(std::string_view local) {
    thread_local Direction::Slot slot;
    return ToUtf8Direction().Convert(slot, local);
}

std::string TextCodec::FromUtf8(std::string_view utf8) {
    thread_local Direction::Slot slot;
    return FromUtf8Direction().Convert(slot, utf8);
}

} // namespace vorel
