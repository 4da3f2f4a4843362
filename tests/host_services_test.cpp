// The reference host's system services: environment, temporary directory, file moves, memory
// figures, strings, pointer lists, threads, callbacks, reference counting and the application.
#include "capture/ZelMMediaCaptureViewer.h"
#include "host/ZelApplication.h"
#include "host/ZelBaseUnknown.h"
#include "host/ZelCallbackManager.h"
#include "host/ZelPixelImage.h"
#include "host/ZelRawCollPV.h"
#include "host/ZelString.h"
#include "host/ZelSystem.h"
#include "host/ZelThreads.h"
#include "host/ZelUnicodeString.h"
#include "refhost/ByteCount.h"
#include "refhost/RefViewer.h"
#include "support/HostRef.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The name is joined straight onto the directory, so it relies on ZelGetTempDirectory ending with
// a separator. The process id keeps test processes that run side by side from using each other's
// files.
std::string TempPath(const std::string& name) {
    return std::string(ZelGetTempDirectory()) + "host_services_test_" + std::to_string(getpid()) +
           "_" + name;
}

// Returns void because ASSERT_NE can only be used in a void function. A failed open leaves this
// helper only, and the calling test goes on.
void WriteText(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

// A file that cannot be opened gives nullopt and an empty file gives an empty string, so a test
// can tell a moved file from an emptied one.
std::optional<std::string> ReadText(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::string text;
    char buffer[256];
    std::size_t got;
    // Appends by count, not as a C string, so a short last block and zero bytes come through
    // unchanged.
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

unsigned long SecondCounter() {
    // The counters start at 1, so a 0 read back later must have been written by the call.
    unsigned long counters[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float fragmentation = 1.0f;
    EXPECT_EQ(ZelSysFragmentationControl(&counters[0], &counters[1], &counters[2], &counters[3],
                                         &counters[4], &counters[5], &counters[6], &counters[7],
                                         &fragmentation),
              0);
    return counters[1];
}

// --- environment, temporary directory, files ---------------------------------------------------

TEST(HostEnvironment, GetEnvGivesTextOrNull) {
    ScopedEnv unset("ZELREF_TEST_VARIABLE", nullptr);
    EXPECT_EQ(ZelGetEnv("ZELREF_TEST_VARIABLE"), nullptr);
    EXPECT_EQ(ZelGetEnv(nullptr), nullptr);
    ScopedEnv set("ZELREF_TEST_VARIABLE", "some text");
    ASSERT_NE(ZelGetEnv("ZELREF_TEST_VARIABLE"), nullptr);
    EXPECT_STREQ(ZelGetEnv("ZELREF_TEST_VARIABLE"), "some text");
    ScopedEnv empty("ZELREF_TEST_VARIABLE", "");
    ASSERT_NE(ZelGetEnv("ZELREF_TEST_VARIABLE"), nullptr); // set, even when empty
}

TEST(HostEnvironment, GetEnvValueIsNonZeroForNonZeroNumbers) {
    // Only zero against non-zero is compared, so the exact number is left open. The default passed
    // below is also 0, so for "abc" and "" the result may be the parsed value or the default.
    const struct {
        const char* value;
        bool nonZero;
    } cases[] = {{"1", true},  {"7", true},   {"-2", true},   {" 3", true},
                 {"0", false}, {"00", false}, {"abc", false}, {"", false}};
    for (const auto& c : cases) {
        ScopedEnv set("ZELREF_TEST_VALUE", c.value);
        EXPECT_EQ(ZelGetEnvValue("ZELREF_TEST_VALUE", 0) != 0, c.nonZero) << '"' << c.value << '"';
    }
    ScopedEnv unset("ZELREF_TEST_VALUE", nullptr);
    // With the variable unset the second argument decides: 0 gives 0, and 1 gives something
    // non-zero.
    EXPECT_EQ(ZelGetEnvValue("ZELREF_TEST_VALUE", 0), 0);
    EXPECT_NE(ZelGetEnvValue("ZELREF_TEST_VALUE", 1), 0);
}

TEST(HostEnvironment, TempDirectoryEndsWithSeparatorAndFollowsSettings) {
    const std::string standard = ZelGetTempDirectory();
    ASSERT_FALSE(standard.empty());
#if defined(_WIN32)
    EXPECT_EQ(standard.back(), '\\'); // the system's temporary folder
#else
    EXPECT_EQ(standard.back(), '/');
#endif
    // The path must name a directory that exists, not just look like one.
    struct stat info {};
    ASSERT_EQ(stat(standard.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    {
        // The setting has no trailing separator and the answer has one. The TMPDIR case below
        // already ends with one, which must not be doubled.
        ScopedEnv own("ZELREF_TEMP_DIR", "/var/tmp");
        EXPECT_STREQ(ZelGetTempDirectory(), "/var/tmp/");
    }
#if !defined(_WIN32)
    {
        // Removed first so that TMPDIR decides. With both unset, the answer falls back to /tmp/.
        ScopedEnv own("ZELREF_TEMP_DIR", nullptr);
        ScopedEnv tmp("TMPDIR", "/some/dir/");
        EXPECT_STREQ(ZelGetTempDirectory(), "/some/dir/");
        ScopedEnv noTmp("TMPDIR", nullptr);
        EXPECT_STREQ(ZelGetTempDirectory(), "/tmp/");
    }
#endif
}

TEST(HostFiles, RenameMovesReplacesAndLeavesOwnNameAlone) {
    const std::string a = TempPath("a"), b = TempPath("b"), missing = TempPath("missing");
    WriteText(a, "first");
    ASSERT_EQ(ZelRenameFile(a.c_str(), b.c_str()), 1);
    EXPECT_EQ(ReadText(a), std::nullopt);
    EXPECT_EQ(ReadText(b), "first");

    EXPECT_EQ(ZelRenameFile(b.c_str(), b.c_str()), 1); // onto its own name: stays in place
    EXPECT_EQ(ReadText(b), "first");

    WriteText(a, "second");
    EXPECT_EQ(ZelRenameFile(a.c_str(), b.c_str()), 1); // an existing target is replaced
    EXPECT_EQ(ReadText(b), "second");

    EXPECT_EQ(ZelRenameFile(missing.c_str(), b.c_str()), 0);
    // The own-name case still needs the file to exist: b onto b gives 1, missing onto missing
    // gives 0.
    EXPECT_EQ(ZelRenameFile(missing.c_str(), missing.c_str()), 0);
    // The failed moves must leave the target's content as it was.
    EXPECT_EQ(ReadText(b), "second");
    EXPECT_EQ(ZelRenameFile(nullptr, b.c_str()), 0);
    EXPECT_EQ(ZelRenameFile(b.c_str(), nullptr), 0);
    std::remove(b.c_str());
}

// --- memory figures ----------------------------------------------------------------------------

TEST(HostMemory, SecondCounterIsAvailableMemoryLoweredBySetting) {
    ScopedEnv unset("ZELREF_FREE_MEMORY", nullptr);
    const unsigned long available = SecondCounter();
    EXPECT_GT(available, 0ul);
    {
        // The setting only lowers the figure, so this exact match needs a machine with at least
        // 123456789 bytes available.
        ScopedEnv low("ZELREF_FREE_MEMORY", "123456789");
        EXPECT_EQ(SecondCounter(), 123456789ul);
    }
    {
        // Zero is a valid setting and is passed on, unlike the unparsable texts further down,
        // which are ignored.
        ScopedEnv zero("ZELREF_FREE_MEMORY", "0");
        EXPECT_EQ(SecondCounter(), 0ul);
    }
    {
        // A setting above the system's figure does not raise it.
        ScopedEnv high("ZELREF_FREE_MEMORY", "4611686018427387904");
        const unsigned long figure = SecondCounter();
        EXPECT_GT(figure, 0ul);
        EXPECT_LT(figure, 4611686018427387904ul);
    }
    // Trailing letters, a minus sign, no digits and a number too large for 64 bits each leave the
    // system's figure in place. If "12abc" were read as 12, the figure would be 12 and fail the
    // check against 1000000.
    for (const char* ignored : {"12abc", "-5", "", "abc", "99999999999999999999999"}) {
        ScopedEnv bad("ZELREF_FREE_MEMORY", ignored);
        const unsigned long figure = SecondCounter();
        EXPECT_GT(figure, 1000000ul) << '"' << ignored << '"';
    }
}

// The counters are unsigned long, 32 bits on Windows: a figure above 4 GiB saturates there
// instead of wrapping to a small one, so the library's memory check sees at least 4 GiB - 1.
TEST(HostMemory, FiguresAboveFourGiBSaturateInsteadOfWrapping) {
    // 4294967296 + 4096 = 4294971392, the same number as the text given to ZELREF_FREE_MEMORY
    // below, so the two must change together. Cut to 32 bits it would be 4096.
    const std::uint64_t above = (std::uint64_t(1) << 32) + 4096;
    const bool narrow = sizeof(unsigned long) < sizeof(std::uint64_t);
    EXPECT_EQ(SaturateToULong(above), narrow ? ULONG_MAX : above);
    EXPECT_EQ(SaturateToULong(UINT64_MAX), ULONG_MAX);
    EXPECT_EQ(SaturateToULong(4096), 4096ul);

    ScopedEnv unset("ZELREF_FREE_MEMORY", nullptr);
    const unsigned long system = SecondCounter();
    // Forcing can only lower the figure, so the machine itself must have at least this much. A
    // 32-bit counter tops out at 4294967295, which is below the wanted value, so a saturated
    // counter is accepted there; without that first half, narrow builds would always skip.
    if (!(narrow && system == ULONG_MAX) && std::uint64_t(system) < above)
        GTEST_SKIP() << "the machine has less than 4 GiB to force above";
    ScopedEnv forced("ZELREF_FREE_MEMORY", "4294971392");
    unsigned long reported = 0;
    ASSERT_EQ(ZelMMediaCaptureViewer::GetFreeMemory(&reported), 0);
    EXPECT_EQ(reported, SaturateToULong(above));
    // The library's check passes a capture that a wrapped figure (4096 bytes) would refuse.
    HostRef<RefViewer> viewer(RefViewer::Create(RefLayout::Single, 100, 100));
    ASSERT_TRUE(viewer);
    // Locals go in reverse order, image, then capture, then viewer, so the reference behind
    // viewer.get() is held for as long as capture exists.
    ZelMMediaCaptureViewer capture(viewer.get());
    // 400 x 400 is 160000 pixels, so even at one byte each the image is far larger than 4096
    // bytes.
    HostRef<ZelPixelImage> image(capture.GrabTiledViewer(400, 400));
    EXPECT_TRUE(image);
}

TEST(HostMemory, NullCountersAreSkipped) {
    ScopedEnv low("ZELREF_FREE_MEMORY", "4096");
    unsigned long second = 0;
    // Only the second counter is given. The call must still succeed and fill it while passing over
    // the other eight pointers.
    EXPECT_EQ(ZelSysFragmentationControl(nullptr, &second, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(second, 4096ul);
}

// --- strings -----------------------------------------------------------------------------------

TEST(HostStrings, BuildAppendCompare) {
    ZelUnicodeString name("image_");
    ZelUnicodeString number;
    number.BuildFromNum(12, "%d");
    // Append returns the string itself, so the calls chain: "image_", "image_12", "image_12_",
    // "image_12_3".
    name.Append(number).Append("_").Append(ZelUnicodeString("3"));
    EXPECT_TRUE(name == "image_12_3");
    EXPECT_TRUE(name != "image_12");
    EXPECT_STREQ(name.CastToCharPtr(), "image_12_3");
    // The temporary ZelString lives until the comparison is done; its pointer must not be kept
    // beyond that.
    EXPECT_STREQ(static_cast<const char*>(ZelString(name)), "image_12_3");
    // Building again replaces the earlier "12" and does not append to it.
    number.BuildFromNum(-40, "%d");
    EXPECT_TRUE(number == "-40");

    // A null string still hands out "" as its text, so only IsNull or a comparison with nullptr
    // tells it from an empty one.
    ZelUnicodeString none(nullptr);
    EXPECT_TRUE(none.IsNull());
    EXPECT_TRUE(none == nullptr);
    EXPECT_STREQ(none.CastToCharPtr(), "");
    EXPECT_FALSE(ZelUnicodeString("").IsNull());
    EXPECT_STREQ(ZelString(nullptr).CastToCharPtr(), "");
}

// --- pointer list ------------------------------------------------------------------------------

TEST(HostRawCollPV, IndexedFromOne) {
    int a = 0, b = 0, c = 0;
    ZelRawCollPV list;
    EXPECT_EQ(list.Size(), 0);
    // An index outside 1 to Size gives null, on an empty list as well as for 0, 4 and -1 on the
    // list of three below.
    EXPECT_EQ(list[1], nullptr);
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list[1], &a);
    EXPECT_EQ(list[3], &c);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[4], nullptr);
    EXPECT_EQ(list[-1], nullptr);
    EXPECT_EQ(list.Locate(&b), 2);
    // 0 means not found, which cannot be mistaken for a position because positions start at 1.
    EXPECT_EQ(list.Locate(nullptr), 0);

    ZelRawCollPV copy;
    copy = list;
    EXPECT_EQ(list.Remove(&b), 1);
    EXPECT_EQ(list.Remove(&b), 0);
    EXPECT_EQ(list.Size(), 2);
    // Removing the second entry closes the gap, so c moves from position 3 to 2.
    EXPECT_EQ(list[2], &c);
    EXPECT_EQ(copy.Size(), 3); // the copy is its own list
    EXPECT_EQ(copy[2], &b);
    list.RemoveAll();
    EXPECT_EQ(list.Size(), 0);
}

// --- threads -----------------------------------------------------------------------------------

int AddOne(void* data) {
    // The data is the pointer given to the thread's constructor. The counter is atomic because
    // eight threads may add to it at the same time.
    ++*static_cast<std::atomic<int>*>(data);
    return 42;
}

class CountingThread : public ZelThreads {
public:
    explicit CountingThread(std::atomic<int>* counter) : ZelThreads("count", counter, -1, 0, 0) {}
    // Joins here and not just in the base class: once this destructor has finished, the derived
    // part is gone, and a Work still running would use a destroyed joinedSelf.
    ~CountingThread() override { Join(); }
    int Work(void* data) override {
        static_cast<std::atomic<int>*>(data)->fetch_add(10);
        // Written on the new thread without a lock. The test reads it only after its own Join,
        // which puts the write before the read.
        joinedSelf = Join();
        return 7;
    }
    int joinedSelf = -1;
};

class EndingThread : public ZelThreads {
public:
    EndingThread() : ZelThreads("end", nullptr, -1, 0, 0) {}
    ~EndingThread() override { Join(); }
    int Work(void*) override {
        // The two codes differ so that the test can tell which one counts. It expects 99, so the 1
        // returned below must not replace it.
        End(99);
        return 1;
    }
};

TEST(HostThreads, RunCallsWorkWithDataAndJoinWaits) {
    std::atomic<int> counter{0};
    CountingThread thread(&counter);
    EXPECT_STREQ(thread.GetName(), "count");
    ASSERT_EQ(thread.Run(0), 1);
    // Work may already have finished by now, yet 0 is expected either way: the object can be
    // started again only after a Join.
    EXPECT_EQ(thread.Run(0), 0); // already started
    EXPECT_EQ(thread.Join(), 1);
    EXPECT_EQ(counter.load(), 10);
    EXPECT_EQ(thread.GetThreadReturnCode(), 7);
    EXPECT_EQ(thread.joinedSelf, 0); // joining itself is refused, not a deadlock
    EXPECT_EQ(thread.IsRunning(), 0);
    EXPECT_EQ(thread.Join(), 0); // nothing left to wait for

    ASSERT_EQ(thread.Run(0), 1); // a joined thread object runs again
    // Waits before the counter is read, since the second run adds another 10 to the first.
    thread.Join();
    EXPECT_EQ(counter.load(), 20);
}

TEST(HostThreads, FunctionReplacesWorkAndManyThreadsRunTogether) {
    std::atomic<int> counter{0};
    std::vector<ZelThreads*> threads;
    for (int i = 0; i < 8; ++i) {
        threads.push_back(new ZelThreads("tile", &counter, -1, 0, 0));
        // Set before Run, so that the new thread calls AddOne in place of Work.
        threads.back()->SetFunction(AddOne);
        ASSERT_EQ(threads.back()->Run(0), 1);
    }
    for (ZelThreads* thread : threads) {
        // The join comes before the return code is read and before the object is deleted.
        EXPECT_EQ(thread->Join(), 1);
        EXPECT_EQ(thread->GetThreadReturnCode(), 42);
        delete thread;
    }
    EXPECT_EQ(counter.load(), 8);

    // Declared after counter and so destroyed before it: the destructor's wait ends while the
    // counter still exists. A plain ZelThreads has no derived part that could vanish first.
    ZelThreads unjoined("late", &counter, -1, 0, 0);
    unjoined.SetFunction(AddOne);
    unjoined.Run(0);
    // Its destructor waits for it.
}

TEST(HostThreads, EndOnTheThreadSetsTheReturnCode) {
    EndingThread thread;
    ASSERT_EQ(thread.Run(0), 1);
    // The 0 passed from outside does not become the return code, which stays at the 99 set on the
    // thread.
    EXPECT_EQ(thread.End(0), 1); // from outside: waits
    EXPECT_EQ(thread.GetThreadReturnCode(), 99);
}

// --- callbacks ---------------------------------------------------------------------------------

struct CallLog {
    // Keeps the calls in the order they ran. Each test passes its log as client data, so the
    // callbacks need no globals.
    std::vector<std::string> calls;
    ZelCallbackManager* sender = nullptr;
};

void LogFirst(ZelCallbackManager* sender, const char* event, ZelNotification*, void*,
              void* clientData) {
    auto* log = static_cast<CallLog*>(clientData);
    log->sender = sender;
    log->calls.push_back(std::string("first:") + event);
}

void LogSecond(ZelCallbackManager*, const char* event, ZelNotification*, void*, void* clientData) {
    static_cast<CallLog*>(clientData)->calls.push_back(std::string("second:") + event);
}

void SubscribeMore(ZelCallbackManager* sender, const char*, ZelNotification*, void*,
                   void* clientData) {
    // Adds to the manager that is dispatching at this moment, and hands on the same log so the new
    // subscriber writes there too.
    sender->AddCallback("Key pressed", LogSecond, clientData);
}

TEST(HostCallbacks, DispatchRunsTheEventsSubscribersInOrder) {
    ZelCallbackManager manager, other;
    CallLog log;
    manager.AddCallback("Key pressed", LogFirst, &log);
    manager.AddCallback("Other event", LogSecond, &log);
    manager.AddCallback("Key pressed", LogSecond, &log);
    // Subscriptions belong to one manager. If they were shared, the dispatch below would log a
    // third entry.
    other.AddCallback("Key pressed", LogSecond, &log);

    manager.DispatchCallbacks("Key pressed", nullptr, nullptr);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"first:Key pressed", "second:Key pressed"}));
    EXPECT_EQ(log.sender, &manager);

    log.calls.clear();
    EXPECT_EQ(manager.RemoveCallback("Key pressed", LogFirst, &log), 1);
    // A subscription is found by event, function and client data together. The first removal took
    // the only match, so this one gives 0.
    EXPECT_EQ(manager.RemoveCallback("Key pressed", LogFirst, &log), 0);
    manager.DispatchCallbacks("Key pressed", nullptr, nullptr);
    manager.DispatchCallbacks("Nobody listens", nullptr, nullptr);
    manager.DispatchCallbacks(nullptr, nullptr, nullptr);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"second:Key pressed"}));
}

TEST(HostCallbacks, SubscriptionsMadeDuringDispatchWaitForTheNextOne) {
    ZelCallbackManager manager;
    CallLog log;
    manager.AddCallback("Key pressed", SubscribeMore, &log);
    manager.DispatchCallbacks("Key pressed", nullptr, nullptr);
    // SubscribeMore logs nothing itself, so an entry here would mean that the LogSecond it added
    // had already run.
    EXPECT_TRUE(log.calls.empty());
    manager.DispatchCallbacks("Key pressed", nullptr, nullptr);
    // The second dispatch runs SubscribeMore, which adds another LogSecond, and the LogSecond from
    // the first dispatch. Only that one logs, so the size is 1 and not 2.
    EXPECT_EQ(log.calls.size(), 1u);
}

// --- reference counting and the application ----------------------------------------------------

class Tracked : public ZelBaseUnknown {
public:
    // The flag lives outside the object, so it can still be read after the object is destroyed.
    explicit Tracked(bool* destroyed) : _destroyed(destroyed) {}

protected:
    // Protected, so outside code cannot delete the object or place it on the stack; it has to go
    // through Release.
    ~Tracked() override { *_destroyed = true; }

private:
    bool* _destroyed;
};

TEST(HostBaseUnknown, ReleaseDestroysAtZeroAndQueryInterfaceRefuses) {
    bool destroyed = false;
    Tracked* object = new Tracked(&destroyed);
    // A new object already carries its creator's reference, so the first AddRef gives 2.
    EXPECT_EQ(object->AddRef(), 2ul);
    EXPECT_EQ(object->Release(), 1ul);
    EXPECT_FALSE(destroyed);
    // Starts non-null, so the null seen afterwards must have been written by the refusing call.
    void* answer = object;
    const ZelIID someInterface = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_LT(object->QueryInterface(someInterface, &answer), 0);
    EXPECT_EQ(answer, nullptr);
    EXPECT_TRUE(object->IsAKindOf("ZelBaseUnknown"));
    EXPECT_FALSE(object->IsAKindOf(nullptr));
    // Gives up the creator's reference, the last one. The object must not be used after this, only
    // the flag.
    EXPECT_EQ(object->Release(), 0ul);
    EXPECT_TRUE(destroyed);
}

TEST(HostApplication, MainApplicationIsAnInteractiveApplication) {
    ZelInteractiveApplication* application = new ZelInteractiveApplication;
    ZelApplication::SetMainApplication(application);
    ZelApplication* main = ZelApplication::MainApplication();
    ASSERT_EQ(main, application);
    EXPECT_TRUE(main->IsAKindOf(ZelInteractiveApplication::ClassName()));
    EXPECT_TRUE(main->IsAKindOf(ZelApplication::ClassName()));
    EXPECT_TRUE(main->IsAKindOf(ZelBaseUnknown::ClassName()));
    static_cast<ZelInteractiveApplication*>(main)->UpdateDisplay();
    EXPECT_EQ(application->GetUpdateDisplayCount(), 1);
    // Cleared before the Release below, so the main application does not go on naming an object
    // the test has given up.
    ZelApplication::SetMainApplication(nullptr);
    EXPECT_EQ(ZelApplication::MainApplication(), nullptr);
    application->Release();
}

} // namespace
