/*
 * Declares a list of text entries, each paired with an integer, held as StringItemRec records in a
 * RecordListClass.
 */
#pragma once

#include "foundation/VirtualListClass.h"

#include <string>
#include <string_view>

namespace vorel {

struct StringItemRec {
    int32_t Value = 0;
    std::string Text;
};

// A list of (text, integer) entries with name=value access.
class StringListClass {
public:
    StringListClass() = default;
    StringListClass(const StringListClass&) = delete;
    StringListClass& operator=(const StringListClass&) = delete;
    virtual ~StringListClass() = default;

    virtual int32_t Add(std::string_view text, int32_t value = 0);
    int32_t Count() const { return items_.Count(); }
    const std::string& Strings(int32_t index) const;
    void SetString(int32_t index, std::string_view text);
    int32_t Values(int32_t index) const;
    void SetValue(int32_t index, int32_t value);
    std::string Names(int32_t index) const;
    std::string ValueFromIndex(int32_t index) const;
    void Clear();

    // Used by Names and ValueFromIndex; only its first occurrence in a text splits the name from
    // the value.
    char NameValueSeparator = '=';

private:
    // Holds the records that Add creates and hands over.
    RecordListClass<StringItemRec> items_;
};

} // namespace vorel
