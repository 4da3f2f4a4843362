// The host's event dispatcher: callbacks subscribe to event names on one object.
#ifndef ZELCALLBACKMANAGER_H
#define ZELCALLBACKMANAGER_H

#include <string>
#include <vector>

class ZelNotification;
class ZelCallbackManager;

typedef void (*ZelCallbackFunction)(ZelCallbackManager* sender, const char* event,
                                    ZelNotification* notification, void* data, void* clientData);

class ZelCallbackManager {
public:
    ZelCallbackManager();
    virtual ~ZelCallbackManager();

    virtual void AddCallback(const char* event, ZelCallbackFunction function, void* clientData);
    virtual int RemoveCallback(const char* event, ZelCallbackFunction function, void* clientData);
    // Runs every callback subscribed on this object for event, in order of subscription.
    virtual void DispatchCallbacks(const char* event, ZelNotification* notification, void* data);

private:
    struct Subscription {
        std::string event;
        ZelCallbackFunction function;
        void* clientData;
    };
    std::vector<Subscription> _subscriptions;
};

#endif
