#include "server/UserNames.h"

#include "server/RequestHandler.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <memory>
#include <optional>

namespace vorel {

namespace {

// Keys of the current rules: "2:t:" and the skeleton in UTF-8, or "2:b:"
// and the bytes of a name that is not valid text. Earlier rules stored
// "u:" and the folded text, or "b:" and the bytes.
constexpr std::string_view kTextKey = "2:t:";
constexpr std::string_view kBytesKey = "2:b:";

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

struct SpoofClose {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// The name as Unicode, or nothing when its bytes are not valid text.
std::optional<icu::UnicodeString> Decode(std::string_view name) {
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open("GB18030", &error));
    if (U_FAILURE(error))
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &error);
    icu::UnicodeString text;
    const auto length = static_cast<int32_t>(name.size());
    UChar* units = text.getBuffer(length * 2 + 2);
    const int32_t count =
        ucnv_toUChars(converter.get(), units, length * 2 + 2, name.data(), length, &error);
    text.releaseBuffer(U_SUCCESS(error) ? count : 0);
    if (U_FAILURE(error))
        return std::nullopt;
    return text;
}

// ICU lets threads share one checker for skeletons.
const USpoofChecker* Checker() {
    static const std::unique_ptr<USpoofChecker, SpoofClose> checker = [] {
        UErrorCode error = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, SpoofClose> opened(uspoof_open(&error));
        return U_SUCCESS(error) ? std::move(opened) : nullptr;
    }();
    return checker.get();
}

void TrimWhiteSpace(icu::UnicodeString& text) {
    int32_t begin = 0;
    int32_t end = text.length();
    while (begin < end && u_isUWhiteSpace(text.char32At(begin)))
        begin = text.moveIndex32(begin, 1);
    while (end > begin && u_isUWhiteSpace(text.char32At(text.moveIndex32(end, -1))))
        end = text.moveIndex32(end, -1);
    text.retainBetween(begin, end);
}

std::optional<std::string> TextKey(const icu::UnicodeString& text) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(error);
    const USpoofChecker* checker = Checker();
    if (U_FAILURE(error) || !checker)
        return std::nullopt;
    icu::UnicodeString folded = fold->normalize(text, error);
    // Names from before the rules may end in white space; "eve " and "eve"
    // look alike.
    TrimWhiteSpace(folded);
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(checker, 0, folded, skeleton, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    std::string key(kTextKey);
    skeleton.toUTF8String(key);
    return key;
}

} // namespace

bool UserNames::AllowedForNew(std::string_view name) {
    if (!RequestHandler::ValidName(name))
        return false;
    const auto text = Decode(name);
    if (!text || !TextKey(*text))
        return false;
    for (int32_t i = 0; i < text->length(); i = text->moveIndex32(i, 1))
        if (u_iscntrl(text->char32At(i)))
            return false;
    const UChar32 first = text->char32At(0);
    const UChar32 last = text->char32At(text->moveIndex32(text->length(), -1));
    return !u_isUWhiteSpace(first) && !u_isUWhiteSpace(last);
}

std::string UserNames::Key(std::string_view name) {
    if (const auto text = Decode(name))
        if (auto key = TextKey(*text))
            return *std::move(key);
    return std::string(kBytesKey) + std::string(name);
}

std::string UserNames::KeyOfLaterLookAlike(std::string_view key, int64_t id) {
    // No key holds a NUL: names cannot.
    return std::string(key) + std::string(1, '\0') + std::to_string(id);
}

} // namespace vorel
