// The host's string classes.
#include "host/ZelString.h"
#include "host/ZelUnicodeString.h"

#include <cstdio>
#include <cstring>

// Both classes keep their own copy of the text. ZelUnicodeString also remembers whether it is
// null, which differs from empty, until text is appended or a number is formatted; ZelString turns
// null into empty text.
ZelUnicodeString::ZelUnicodeString() : _null(false) {}

ZelUnicodeString::ZelUnicodeString(const char* text) : _text(text ? text : ""), _null(!text) {}

ZelUnicodeString& ZelUnicodeString::Append(const ZelUnicodeString& other) {
    _text += other._text;
    _null = false;
    return *this;
}

ZelUnicodeString& ZelUnicodeString::Append(const char* text) {
    if (text)
        _text += text;
    _null = false;
    return *this;
}

ZelUnicodeString& ZelUnicodeString::BuildFromNum(int value, const char* format) {
    char buffer[64];
    // The result is cut to 63 characters plus the terminator. A caller's format must take exactly
    // one int.
    std::snprintf(buffer, sizeof(buffer), format ? format : "%d", value);
    _text = buffer;
    _null = false;
    return *this;
}

bool ZelUnicodeString::operator==(const char* text) const {
    // A null pointer equals only a null string, and a null string does not equal "", although
    // CastToCharPtr gives "" for it.
    if (!text)
        return _null;
    return !_null && _text == text;
}

int ZelUnicodeString::IsNull() const {
    return _null ? 1 : 0;
}

const char* ZelUnicodeString::CastToCharPtr() const {
    return _text.c_str();
}

ZelUnicodeString::operator const char*() const {
    return _text.c_str();
}

ZelString::ZelString() = default;

ZelString::ZelString(const char* text) : _text(text ? text : "") {}

ZelString::ZelString(const ZelUnicodeString& text) : _text(text.CastToCharPtr()) {}

const char* ZelString::CastToCharPtr() const {
    return _text.c_str();
}

ZelString::operator const char*() const {
    return _text.c_str();
}
