// Kernel and runtime parts of the Win32 subset: global memory blocks (fixed and movable, lock
// counts, reallocation), the last-error value, wsprintfW, and the class library's module state
// with the module's instance handle.
#include "win32/DesktopState.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

using namespace ZelWin32Internal;

namespace {

// Kept per thread, so one thread's failure cannot overwrite the code another is about to read. The
// Global functions set it on failure, and a successful GlobalUnlock sets it to 0.
thread_local DWORD lastError = 0;

constexpr DWORD ErrorNotEnoughMemory = 8;
constexpr DWORD ErrorInvalidHandle = 6;

// Looks a handle up by its numeric value. For a fixed block that value is the address of its
// bytes, for a movable one a number from NewHandleValue. The callers hold the desktop lock, and
// the pointer is dead once the entry is erased.
GlobalBlock* FindBlock(HGLOBAL memory) {
    auto& globals = State().globals;
    auto it = globals.find(reinterpret_cast<std::uintptr_t>(memory));
    return it == globals.end() ? nullptr : &it->second;
}

// Decides whether an allocation has to fail on request. With globalAllocsBeforeFailure at 2 and
// failGlobalAllocs at 1, two calls pass and count the first down to 0, the third fails, and later
// ones pass again. The countdown is tested first so that the failures start after it.
bool TakeFailure() {
    Desktop& d = State();
    if (d.failGlobalAllocs > 0 && d.globalAllocsBeforeFailure > 0) {
        --d.globalAllocsBeforeFailure;
        return false;
    }
    if (d.failGlobalAllocs > 0) {
        --d.failGlobalAllocs;
        lastError = ErrorNotEnoughMemory;
        return true;
    }
    return false;
}

std::unique_ptr<std::uint8_t[]> Reserve(std::size_t bytes) {
    // Blocks larger than the 32-bit address space fail as they would on the target.
    if (bytes > 0x7FFFFFFFu) {
        return nullptr;
    }
    // A request for 0 bytes still gets one byte, so a null result means failure and a fixed block
    // of size 0 has an address of its own to use as handle. The bytes are not initialised.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
}

} // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    Guard guard(DesktopLock());
    EnsureDesktop();
    if (TakeFailure()) {
        return nullptr;
    }
    GlobalBlock block;
    block.memory = Reserve(bytes);
    if (!block.memory) {
        lastError = ErrorNotEnoughMemory;
        return nullptr;
    }
    block.size = bytes;
    block.moveable = (flags & GMEM_MOVEABLE) != 0;
    if (flags & GMEM_ZEROINIT) {
        std::memset(block.memory.get(), 0, bytes);
    }
    // The address must be read before the block is moved into the map, because the move leaves
    // block.memory null. A movable block gets a number unrelated to its address, which stays valid
    // when its storage is replaced.
    std::uintptr_t value =
        block.moveable ? NewHandleValue() : reinterpret_cast<std::uintptr_t>(block.memory.get());
    State().globals[value] = std::move(block);
    return reinterpret_cast<HGLOBAL>(value);
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL memory) {
    Guard guard(DesktopLock());
    GlobalBlock* block = FindBlock(memory);
    if (block == nullptr) {
        lastError = ErrorInvalidHandle;
        return nullptr;
    }
    // Locks are counted for movable blocks; a fixed block just gives its address.
    if (block->moveable) {
        ++block->locks;
    }
    return block->memory.get();
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL memory) {
    Guard guard(DesktopLock());
    GlobalBlock* block = FindBlock(memory);
    if (block == nullptr) {
        lastError = ErrorInvalidHandle;
        return FALSE;
    }
    // The count stops at 0. After two locks, the first unlock leaves 1 and returns TRUE, the
    // second leaves 0 and returns FALSE. The last error of 0 then tells this FALSE from the one
    // for an invalid handle.
    if (block->locks > 0) {
        --block->locks;
    }
    lastError = 0;
    // Non-zero while the block is still locked.
    return block->locks > 0 ? TRUE : FALSE;
}

extern "C" HGLOBAL WINAPI GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
    Guard guard(DesktopLock());
    GlobalBlock* block = FindBlock(memory);
    if (block == nullptr) {
        lastError = ErrorInvalidHandle;
        return nullptr;
    }
    // With GMEM_MODIFY the requested size is ignored and the storage stays where it is.
    if (flags & GMEM_MODIFY) {
        return memory;
    }
    // A locked block cannot move, and a fixed one moves only when the caller allows it.
    bool mayMove = block->moveable ? block->locks == 0 : (flags & GMEM_MOVEABLE) != 0;
    if (bytes > block->size && !mayMove) {
        lastError = ErrorNotEnoughMemory;
        return nullptr;
    }
    // Tested after the argument checks, so a request refused above does not use up a planned
    // failure.
    if (TakeFailure()) {
        return nullptr;
    }
    // The new storage is obtained while the old block is still intact, so on failure the caller
    // keeps a valid handle and its contents.
    std::unique_ptr<std::uint8_t[]> fresh = Reserve(bytes);
    if (!fresh) {
        lastError = ErrorNotEnoughMemory;
        return nullptr;
    }
    // Growing from 10 to 16 bytes copies 10 and, with GMEM_ZEROINIT, clears the 6 from offset 10.
    // Without that flag the added bytes are left uninitialised.
    std::size_t kept = bytes < block->size ? bytes : block->size;
    std::memcpy(fresh.get(), block->memory.get(), kept);
    if ((flags & GMEM_ZEROINIT) && bytes > block->size) {
        std::memset(fresh.get() + block->size, 0, bytes - block->size);
    }
    if (block->moveable) {
        block->memory = std::move(fresh);
        block->size = bytes;
        return memory;
    }
    // The handle of a fixed block is its address, so new storage means a new key: the old entry
    // goes, and the caller must use the returned handle from here on. The erase also destroys what
    // block points to.
    GlobalBlock moved;
    moved.memory = std::move(fresh);
    moved.size = bytes;
    std::uintptr_t value = reinterpret_cast<std::uintptr_t>(moved.memory.get());
    State().globals.erase(reinterpret_cast<std::uintptr_t>(memory));
    State().globals[value] = std::move(moved);
    return reinterpret_cast<HGLOBAL>(value);
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
    Guard guard(DesktopLock());
    if (FindBlock(memory) == nullptr) {
        lastError = ErrorInvalidHandle;
        return memory;
    }
    // Erasing the entry releases the bytes through their unique_ptr. Null reports success, while
    // an unknown handle is handed back unchanged.
    State().globals.erase(reinterpret_cast<std::uintptr_t>(memory));
    return nullptr;
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL memory) {
    Guard guard(DesktopLock());
    GlobalBlock* block = FindBlock(memory);
    return block != nullptr ? block->size : 0;
}

extern "C" DWORD WINAPI GetLastError(void) {
    return lastError;
}

// wsprintfW: %d %i %u %x %X %c %s (wide) and %%, with flags '-' and '0', a width and the size
// prefixes 'l' and 'h'; at most 1024 characters are written, the terminator included.
extern "C" int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
    if (buffer == nullptr || format == nullptr) {
        return 0;
    }
    std::u16string out;
    va_list args;
    va_start(args, format);
    for (const char16_t* p = format; *p != 0; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        // After the percent sign come flags, width, size prefixes and the conversion letter, in
        // this order. For "%08x" and 31 the flag is '0', the width 8 and the field "1f", which is
        // padded to "0000001f".
        ++p;
        bool left = false, zero = false;
        for (; *p == u'-' || *p == u'0'; ++p) {
            left = left || *p == u'-';
            zero = zero || *p == u'0';
        }
        int width = 0;
        for (; *p >= u'0' && *p <= u'9'; ++p) {
            width = width * 10 + (*p - u'0');
        }
        // Size prefixes are skipped and do not change which argument type is read.
        while (*p == u'l' || *p == u'h') {
            ++p;
        }
        std::u16string field;
        switch (*p) {
        case u'd':
        case u'i': {
            long long v = va_arg(args, int);
            std::string s = std::to_string(v);
            field.assign(s.begin(), s.end());
            break;
        }
        case u'u': {
            std::string s = std::to_string(va_arg(args, unsigned int));
            field.assign(s.begin(), s.end());
            break;
        }
        case u'x':
        case u'X': {
            unsigned int v = va_arg(args, unsigned int);
            const char* digits = *p == u'x' ? "0123456789abcdef" : "0123456789ABCDEF";
            // Digits come out lowest first, so each goes in front of the others: 0x2A gives "A",
            // then "2A". The test at the end lets 0 print as "0".
            do {
                field.insert(field.begin(), static_cast<char16_t>(digits[v & 15]));
                v >>= 4;
            } while (v != 0);
            break;
        }
        case u'c':
            field.push_back(static_cast<char16_t>(va_arg(args, int)));
            break;
        case u's': {
            const char16_t* s = va_arg(args, const char16_t*);
            field = s != nullptr ? s : u"(null)";
            break;
        }
        case u'%':
            field.push_back(u'%');
            break;
        case 0:
            // The format ended right after the percent sign. Stepping back lets the loop's
            // increment land on the terminator again; otherwise reading would run past the end of
            // the string.
            --p;
            break;
        default:
            field.push_back(*p);
            break;
        }
        // A width pads but does not cut a longer field. With both flags given, '-' wins and the
        // padding is spaces on the right.
        if (static_cast<int>(field.size()) < width) {
            std::size_t pad = static_cast<std::size_t>(width) - field.size();
            if (left) {
                field.append(pad, u' ');
            } else {
                field.insert(0, pad, zero ? u'0' : u' ');
            }
        }
        out += field;
    }
    va_end(args);
    if (out.size() > 1023) {
        out.resize(1023);
    }
    // The extra character copied is the terminator from c_str. The returned count leaves it out
    // and is taken after any cut to 1023.
    std::memcpy(buffer, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    return static_cast<int>(out.size());
}

AFX_MODULE_STATE* AfxGetModuleState() {
    // The stand-in module: one instance handle for the resources and the code.
    static AFX_MODULE_STATE state = {reinterpret_cast<HINSTANCE>(std::uintptr_t(0x10000000)),
                                     reinterpret_cast<HINSTANCE>(std::uintptr_t(0x10000000))};
    return &state;
}
