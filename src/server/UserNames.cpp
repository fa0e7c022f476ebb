#include "server/UserNames.h"

#include "server/RequestHandler.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>

namespace vorel {

namespace {

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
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

} // namespace

bool UserNames::AllowedForNew(std::string_view name) {
    if (!RequestHandler::ValidName(name))
        return false;
    const auto text = Decode(name);
    if (!text)
        return true; // kept as bytes, compared as bytes
    for (int32_t i = 0; i < text->length(); i = text->moveIndex32(i, 1))
        if (u_iscntrl(text->char32At(i)))
            return false;
    const UChar32 first = text->char32At(0);
    const UChar32 last = text->char32At(text->moveIndex32(text->length(), -1));
    return !u_isUWhiteSpace(first) && !u_isUWhiteSpace(last);
}

std::string UserNames::Key(std::string_view name) {
    const auto text = Decode(name);
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(error);
    if (!text || U_FAILURE(error))
        return "b:" + std::string(name);
    icu::UnicodeString folded = fold->normalize(*text, error);
    if (U_FAILURE(error))
        return "b:" + std::string(name);
    // Names from before the rules may end in white space; "eve " and "eve"
    // look alike.
    int32_t begin = 0;
    int32_t end = folded.length();
    while (begin < end && u_isUWhiteSpace(folded.char32At(begin)))
        begin = folded.moveIndex32(begin, 1);
    while (end > begin && u_isUWhiteSpace(folded.char32At(folded.moveIndex32(end, -1))))
        end = folded.moveIndex32(end, -1);
    folded.retainBetween(begin, end);
    std::string key = "u:";
    folded.toUTF8String(key);
    return key;
}

} // namespace vorel
