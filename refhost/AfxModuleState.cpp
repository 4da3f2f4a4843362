// The class library's module state on Windows, which the host provides to the modules it loads:
// the instance handle of the module that asks (the screen grabber registers its window classes
// with it). Not built elsewhere: the Win32 subset has its own.
#include "grab/ZelPlatform.h"

AFX_MODULE_STATE* AfxGetModuleState() {
    static thread_local AFX_MODULE_STATE state = {nullptr, nullptr};
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(__builtin_return_address(0)), &module))
        module = GetModuleHandleW(nullptr);
    state.m_hCurrentInstanceHandle = module;
    state.m_hCurrentResourceHandle = module;
    return &state;
}
