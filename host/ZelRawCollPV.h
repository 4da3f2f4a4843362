// The host's list of untyped pointers, indexed from 1.
#ifndef ZELRAWCOLLPV_H
#define ZELRAWCOLLPV_H

#include <vector>

class ZelRawCollPV {
public:
    ZelRawCollPV();
    ZelRawCollPV(const ZelRawCollPV& other);
    ZelRawCollPV& operator=(const ZelRawCollPV& other);
    ~ZelRawCollPV();

    int Size() const;
    // Element i, 1 <= i <= Size(); null outside that range.
    void* operator[](int i) const;
    void Append(void* item);
    // 1-based position of item, or 0 when it is not in the list.
    int Locate(const void* item) const;
    // Removes the first occurrence of item; returns 1 when one was removed.
    int Remove(const void* item);
    void RemoveAll();

private:
    std::vector<void*> _items;
};

#endif
