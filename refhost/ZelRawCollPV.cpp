// The host's pointer list, indexed from 1.
#include "host/ZelRawCollPV.h"

#include <algorithm>

// Keeps plain pointers without owning what they point to, so copying or clearing a list leaves the
// items alone. Positions start at 1, which lets Locate answer 0 for an absent item.
ZelRawCollPV::ZelRawCollPV() = default;
ZelRawCollPV::ZelRawCollPV(const ZelRawCollPV& other) = default;
ZelRawCollPV& ZelRawCollPV::operator=(const ZelRawCollPV& other) = default;
ZelRawCollPV::~ZelRawCollPV() = default;

int ZelRawCollPV::Size() const {
    return static_cast<int>(_items.size());
}

void* ZelRawCollPV::operator[](int i) const {
    if (i < 1 || i > Size())
        return nullptr;
    return _items[static_cast<size_t>(i - 1)];
}

void ZelRawCollPV::Append(void* item) {
    _items.push_back(item);
}

int ZelRawCollPV::Locate(const void* item) const {
    auto found = std::find(_items.begin(), _items.end(), item);
    return found == _items.end() ? 0 : static_cast<int>(found - _items.begin()) + 1;
}

int ZelRawCollPV::Remove(const void* item) {
    // Only the first match goes: removing a from {a, b, a} leaves {b, a}, and later positions move
    // down by one.
    auto found = std::find(_items.begin(), _items.end(), item);
    if (found == _items.end())
        return 0;
    _items.erase(found);
    return 1;
}

void ZelRawCollPV::RemoveAll() {
    _items.clear();
}
