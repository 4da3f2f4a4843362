// The host's narrow string, used for file names.
#ifndef ZELSTRING_H
#define ZELSTRING_H

#include <string>

class ZelUnicodeString;

class ZelString {
public:
    ZelString();
    ZelString(const char* text);
    ZelString(const ZelUnicodeString& text);

    const char* CastToCharPtr() const;
    operator const char*() const;

private:
    std::string _text;
};

#endif
