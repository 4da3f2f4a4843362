// The class identity of the reference host's objects: each class answers its own name, and its
// kind test accepts that name and every name its base class accepts.
#ifndef CLASSIDENTITY_H
#define CLASSIDENTITY_H

#include <cstring>

// Defines Class::ClassName, answering the class's name, and Class::IsAKindOf, true for that name
// and for every name Base::IsAKindOf accepts.
#define REF_CLASS_IDENTITY(Class, Base)                                                            \
    const char* Class::ClassName() {                                                               \
        return #Class;                                                                             \
    }                                                                                              \
    int Class::IsAKindOf(const char* className) const {                                            \
        return (className && std::strcmp(className, ClassName()) == 0) ||                          \
               Base::IsAKindOf(className);                                                         \
    }

#endif
