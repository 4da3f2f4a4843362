// An environment variable set (or, with a null value, unset) for the life of the object; the
// value it had before, or its absence, comes back at the end of the scope. Tests steer the
// library and the reference host through variables this way without leaking a setting into
// the next test.
#ifndef SCOPEDENV_H
#define SCOPEDENV_H

#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : _name(name) {
        if (const char* old = std::getenv(name))
            _old = old;
        Set(value);
    }
    ~ScopedEnv() {
        if (_old)
            setenv(_name.c_str(), _old->c_str(), 1);
        else
            unsetenv(_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets (or, with null, unsets) the variable again; the end of the scope still brings back
    // the value from before the object.
    void Set(const char* value) {
        if (value)
            setenv(_name.c_str(), value, 1);
        else
            unsetenv(_name.c_str());
    }

private:
    std::string _name;
    std::optional<std::string> _old;
};

#endif
