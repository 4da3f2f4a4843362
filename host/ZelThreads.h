// The host's thread class.
//
// Run starts a thread that calls the work function (Work, or the function given to SetFunction)
// with the data pointer of the constructor; Join waits for the thread's end. The destructor joins
// a thread that is still running.
#ifndef ZELTHREADS_H
#define ZELTHREADS_H

typedef int (*ZelThreadFunction)(void* data);

class ZelThreads {
public:
    // priority -1 is the default priority, stackSize 0 the default stack, flags 0 none.
    ZelThreads(const char* name, void* data, int priority, int stackSize, int flags);

    virtual int Run(unsigned int flags);
    virtual int Work(void* data);
    virtual void SetFunction(ZelThreadFunction function);
    virtual int Join();
    virtual int End(long code);
    virtual int Kill(long code);
    virtual int IsRunning();
    virtual int GetStatus();
    virtual unsigned long GetThreadId();
    virtual int GetThreadReturnCode();
    virtual void EmitTrace(char* text);
    virtual ~ZelThreads();

    const char* GetName() const;

private:
    ZelThreads(const ZelThreads&) = delete;
    ZelThreads& operator=(const ZelThreads&) = delete;

    struct State;
    State* _state;
};

#endif
