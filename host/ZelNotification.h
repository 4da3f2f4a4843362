// A notification: the event object that a command sends to the commands analysing it.
//
// Every control owns one notification object per event and always hands out the same one, so
// that an analyser can subscribe to it (ZelCommand::AddAnalyseNotificationCB) before it is sent.
// The name only tells events apart for people and tools; delivery goes by object identity.
#ifndef ZELNOTIFICATION_H
#define ZELNOTIFICATION_H

#include <string>

class ZelNotification {
public:
    explicit ZelNotification(const char* name = nullptr);
    virtual ~ZelNotification();

    const char* GetName() const;

private:
    std::string _name;
};

#endif
