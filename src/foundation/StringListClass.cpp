/*
 * Stores each entry as a heap StringItemRec in items_ and reads or writes its text and value by
 * index. Name=value access splits a text at its first NameValueSeparator.
 */
#include "foundation/StringListClass.h"

namespace vorel {

int32_t StringListClass::Add(std::string_view text, int32_t value) {
    auto item = std::make_unique<StringItemRec>();
    item->Text = std::string(text);
    item->Value = value;
    return items_.Add(std::move(item));
}

const std::string& StringListClass::Strings(int32_t index) const { return items_.At(index)->Text; }

void StringListClass::SetString(int32_t index, std::string_view text) {
    items_.At(index)->Text = std::string(text);
}

int32_t StringListClass::Values(int32_t index) const { return items_.At(index)->Value; }

void StringListClass::SetValue(int32_t index, int32_t value) { items_.At(index)->Value = value; }

// The part before the first separator: "a=b=c" gives "a", and a text without a separator gives an
// empty name.
std::string StringListClass::Names(int32_t index) const {
    const std::string& text = Strings(index);
    const auto separator = text.find(NameValueSeparator);
    return separator == std::string::npos ? std::string() : text.substr(0, separator);
}

// The part after the first separator, or the whole text when there is none, trimmed of spaces,
// tabs, CR and LF. For example, " k = v " gives "v", and a negative index gives an empty string.
std::string StringListClass::ValueFromIndex(int32_t index) const {
    if (index < 0)
        return {};
    const std::string& text = Strings(index);
    const auto separator = text.find(NameValueSeparator);
    std::string_view value = text;
    if (separator != std::string::npos)
        value.remove_prefix(separator + 1);
    constexpr std::string_view kBlank = "\t\n\r ";
    const auto first = value.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
        return {};
    const auto last = value.find_last_not_of(kBlank);
    return std::string(value.substr(first, last - first + 1));
}

void StringListClass::Clear() { items_.Clear(true); }

} // namespace vorel
