// The host's event dispatcher.
#include "host/ZelCallbackManager.h"

// Keeps a list of subscriptions and calls those whose event name matches, in the order they were
// added. Adding the same subscription twice makes it run twice per event.
ZelCallbackManager::ZelCallbackManager() = default;
ZelCallbackManager::~ZelCallbackManager() = default;

void ZelCallbackManager::AddCallback(const char* event, ZelCallbackFunction function,
                                     void* clientData) {
    if (event && function)
        _subscriptions.push_back({event, function, clientData});
}

// Event, function and client data must all match. Only the first match goes, so a double
// subscription needs two calls; the result is 1 if one was removed, else 0.
int ZelCallbackManager::RemoveCallback(const char* event, ZelCallbackFunction function,
                                       void* clientData) {
    for (auto it = _subscriptions.begin(); it != _subscriptions.end(); ++it) {
        if (event && it->event == event && it->function == function &&
            it->clientData == clientData) {
            _subscriptions.erase(it);
            return 1;
        }
    }
    return 0;
}

void ZelCallbackManager::DispatchCallbacks(const char* event, ZelNotification* notification,
                                           void* data) {
    if (!event)
        return;
    // A copy, so that callbacks may subscribe or unsubscribe while the event runs.
    std::vector<Subscription> subscriptions = _subscriptions;
    // A callback removed during this event may still run, since the copy keeps it.
    for (const Subscription& s : subscriptions)
        if (s.event == event)
            s.function(this, event, notification, data, s.clientData);
}
