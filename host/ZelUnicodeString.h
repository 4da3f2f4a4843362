// The host's text string, built from narrow (UTF-8) text.
#ifndef ZELUNICODESTRING_H
#define ZELUNICODESTRING_H

#include <string>

class ZelUnicodeString {
public:
    ZelUnicodeString();
    ZelUnicodeString(const char* text); // null gives an empty string

    ZelUnicodeString& Append(const ZelUnicodeString& other);
    ZelUnicodeString& Append(const char* text);
    // Replaces the content with the number written by a printf format such as "%d".
    ZelUnicodeString& BuildFromNum(int value, const char* format);

    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    int IsNull() const;

    const char* CastToCharPtr() const;
    operator const char*() const;

private:
    std::string _text;
    bool _null;
};

#endif
