// HeadlessBrowser: Chromium without a screen, driven over the DevTools protocol on a pipe
// (--remote-debugging-pipe: commands go in on descriptor 3, answers come out on 4, each message
// ended by a NUL byte). It opens one page of a fixed size, waits for the page's title to say
// it is ready, and takes screenshots, for tests that look at a page as a user's browser shows
// it.
//
// Caveats:
// - Answers are picked out of the protocol's JSON by their id and a few string fields: enough
//   for the calls made here, not a JSON parser.
// - The browser runs in a process group of its own with a fresh profile folder; both go when
//   the object does.
#ifndef HEADLESSBROWSER_H
#define HEADLESSBROWSER_H

#include "ExecProgram.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class HeadlessBrowser {
public:
    HeadlessBrowser() = default;
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;
    ~HeadlessBrowser() { Stop(); }

    // The browser's program: $ZEL_CHROMIUM, or chromium on the PATH; empty when it is not
    // there (or not executable).
    static std::string Program() {
        if (const char* given = std::getenv("ZEL_CHROMIUM"))
            return access(given, X_OK) == 0 ? std::string(given) : std::string();
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "/usr/bin";
        for (std::size_t start = 0; start <= folders.size();) {
            std::size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            const std::string candidate = folders.substr(start, end - start) + "/chromium";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
        return std::string();
    }

    // Starts the browser with one blank page of width x height CSS pixels at one device
    // pixel each. On failure, error says why.
    bool Start(int width, int height, std::string& error) {
        char profile[] = "/tmp/zel-chromium-XXXXXX";
        if (!mkdtemp(profile)) {
            error = std::string("no profile folder: ") + std::strerror(errno);
            return false;
        }
        _profile = profile;
        int toBrowser[2], fromBrowser[2];
        if (pipe(toBrowser) != 0 || pipe(fromBrowser) != 0) {
            error = std::string("no pipe: ") + std::strerror(errno);
            return false;
        }
        signal(SIGPIPE, SIG_IGN); // a browser that died shows as a failed write
        std::vector<std::string> arguments = {Program(),
                                              "--headless",
                                              "--disable-gpu",
                                              "--disable-quic",
                                              "--no-first-run",
                                              "--disable-background-networking",
                                              "--disable-component-update",
                                              "--disable-sync",
                                              "--user-data-dir=" + _profile,
                                              "--remote-debugging-pipe",
                                              "--hide-scrollbars",
                                              "--force-device-scale-factor=1",
                                              "--window-size=" + std::to_string(width) + "," +
                                                  std::to_string(height)};
        if (geteuid() == 0)
            arguments.push_back("--no-sandbox"); // the sandbox refuses to run as root
        arguments.push_back("about:blank");
        _pid = fork();
        if (_pid == 0) {
            setpgid(0, 0);
            // Moved above 4 first, so that neither end is overwritten by the other's dup2.
            const int in = fcntl(toBrowser[0], F_DUPFD, 10);
            const int out = fcntl(fromBrowser[1], F_DUPFD, 10);
            dup2(in, 3);
            dup2(out, 4);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            for (int fd = 5; fd < 1024; ++fd)
                close(fd);
            ExecProgram(arguments);
        }
        close(toBrowser[0]);
        close(fromBrowser[1]);
        _to = toBrowser[1];
        _from = fromBrowser[0];
        if (_pid < 0) {
            error = std::string("cannot start the browser: ") + std::strerror(errno);
            return false;
        }
        std::string answer;
        if (!Call("Target.createTarget", "{\"url\":\"about:blank\"}", false, answer, error))
            return false;
        const std::string target = Field(answer, "targetId");
        if (!Call("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}",
                  false, answer, error))
            return false;
        _session = Field(answer, "sessionId");
        return Call("Emulation.setDeviceMetricsOverride",
                    "{\"width\":" + std::to_string(width) + ",\"height\":" +
                        std::to_string(height) + ",\"deviceScaleFactor\":1,\"mobile\":false}",
                    true, answer, error);
    }

    // Opens url in the page.
    bool Navigate(const std::string& url, std::string& error) {
        std::string answer;
        return Call("Page.navigate", "{\"url\":" + Quoted(url) + "}", true, answer, error);
    }

    // Waits up to seconds for the page's title to become title.
    bool WaitForTitle(const std::string& title, double seconds, std::string& error) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string answer, last;
        do {
            if (!Call("Runtime.evaluate", "{\"expression\":\"document.title\"}", true, answer,
                      error))
                return false;
            last = Field(answer, "value");
            if (last == title)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        error = "the page's title is still \"" + last + "\", not \"" + title + "\"";
        return false;
    }

    // The page as shown, as PNG bytes.
    bool Screenshot(std::string& png, std::string& error) {
        std::string answer;
        if (!Call("Page.captureScreenshot", "{\"format\":\"png\"}", true, answer, error))
            return false;
        png = Base64Decode(Field(answer, "data"));
        if (png.empty())
            error = "the screenshot came without data";
        return !png.empty();
    }

private:
    // Sends one command (on the page's session when onPage) and waits for its answer.
    bool Call(const std::string& method, const std::string& params, bool onPage,
              std::string& answer, std::string& error) {
        const int id = ++_id;
        std::string message =
            "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
        if (onPage)
            message += ",\"sessionId\":\"" + _session + "\"";
        message += "}";
        message.push_back('\0');
        for (std::size_t done = 0; done < message.size();) {
            const ssize_t n = write(_to, message.data() + done, message.size() - done);
            if (n <= 0) {
                error = method + ": the browser is gone";
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
        for (;;) {
            const std::size_t end = _buffer.find('\0');
            if (end != std::string::npos) {
                answer = _buffer.substr(0, end);
                _buffer.erase(0, end + 1);
                if (answer.compare(0, prefix.size(), prefix) != 0)
                    continue; // an event, or another call's answer
                if (answer.find("\"error\":{") != std::string::npos) {
                    error = method + ": " + answer.substr(0, 300);
                    return false;
                }
                return true;
            }
            pollfd ready = {_from, POLLIN, 0};
            char chunk[1 << 16];
            const ssize_t n = poll(&ready, 1, 30000) == 1 ? read(_from, chunk, sizeof chunk) : -1;
            if (n <= 0) {
                error = method + ": no answer from the browser";
                return false;
            }
            _buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // The first string field name in a message (without unescaping: ids, base64 and titles).
    static std::string Field(const std::string& message, const std::string& name) {
        const std::string key = "\"" + name + "\":\"";
        const std::size_t at = message.find(key);
        if (at == std::string::npos)
            return std::string();
        std::size_t end = at + key.size();
        while (end < message.size() && message[end] != '"')
            end += message[end] == '\\' ? 2 : 1;
        return message.substr(at + key.size(), end - at - key.size());
    }

    static std::string Quoted(const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }

    static std::string Base64Decode(const std::string& text) {
        std::string out;
        unsigned bits = 0;
        int count = 0;
        for (const char c : text) {
            const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            const char* at = c ? std::strchr(digits, c) : nullptr;
            if (!at)
                continue; // padding, escapes of '/' ("\/")
            bits = (bits << 6) | static_cast<unsigned>(at - digits);
            count += 6;
            if (count >= 8) {
                count -= 8;
                out.push_back(static_cast<char>((bits >> count) & 0xFF));
            }
        }
        return out;
    }

    // Closes the browser (asked, then its process group killed), and removes its profile.
    void Stop() {
        if (_pid > 0) {
            std::string answer, error;
            if (_to >= 0)
                Call("Browser.close", "{}", false, answer, error);
            for (int i = 0; i < 40 && waitpid(_pid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(-_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
            _pid = -1;
        }
        if (_to >= 0)
            close(_to);
        if (_from >= 0)
            close(_from);
        _to = _from = -1;
        if (!_profile.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(_profile, ignored);
        }
    }

    pid_t _pid = -1;
    int _to = -1;
    int _from = -1;
    int _id = 0;
    std::string _session;
    std::string _buffer;
    std::string _profile;
};

#endif
