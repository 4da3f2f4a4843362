// Root of the host's interactive objects: commands send notifications and analyse the
// notifications of other commands.
//
// AddAnalyseNotificationCB, called on the analysing command, subscribes one of its member
// functions to a notification of a source: from then on, each time the source sends that
// notification, the member function runs on the analyser with the data given at subscription.
// Delivery is synchronous and in order of subscription. Destroying either side drops the
// subscription; an analyser may be destroyed while a notification is delivered, a source may
// not (dialogs ask for delayed destruction instead, see ZelDialog).
#ifndef ZELCOMMAND_H
#define ZELCOMMAND_H

#include <vector>

class ZelCommand;
class ZelNotification;

// The host's callback form: source, notification, data given at subscription.
typedef void (ZelCommand::*ZelCommandMethod)(ZelCommand* source, ZelNotification* notification,
                                             void* data);

class ZelCommand {
public:
    ZelCommand();
    // A copy neither analyses nor is analysed by anything.
    ZelCommand(const ZelCommand& other);
    // Keeps the target's subscriptions.
    ZelCommand& operator=(const ZelCommand& other);
    virtual ~ZelCommand();

    // Subscribes method of this command to notification sent by source. A derived class's
    // handler is passed with static_cast<ZelCommandMethod>(&Derived::Handler).
    void AddAnalyseNotificationCB(ZelCommand* source, ZelNotification* notification,
                                  ZelCommandMethod method, void* data);
    // Drops every subscription of this command to notification of source; answers how many.
    int RemoveAnalyseNotificationCB(ZelCommand* source, ZelNotification* notification);

    // Delivers notification from this command to its analysers.
    void SendNotification(ZelNotification* notification);

private:
    struct Analyser {
        ZelCommand* analyser;
        ZelNotification* notification;
        ZelCommandMethod method;
        void* data;
    };

    void DropAnalyser(ZelCommand* analyser, ZelNotification* notification);
    void DropSource(ZelCommand* source);
    void CompactAnalysers();

    std::vector<Analyser> _analysers;  // subscriptions to this command's notifications
    std::vector<ZelCommand*> _sources; // one entry per subscription of this command
    int _sending;                      // nesting depth of SendNotification on this command
};

#endif
