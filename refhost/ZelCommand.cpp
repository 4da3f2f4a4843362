// Subscriptions and synchronous delivery of notifications between commands.
//
// While a command delivers, subscriptions to it that are dropped are only blanked, so that the
// delivery loop's indexes stay valid; the list is compacted when the outermost delivery on that
// command ends.
#include "host/ZelCommand.h"

#include "refhost/DialogDriver.h"

#include <algorithm>

// Links commands so that one can send notifications to methods of others. Each subscription is
// recorded at both ends: the source's _analysers holds the receiver, method and data, and the
// receiver's _sources holds the source once per subscription. Both lists must change together,
// since the destructor uses them to unlink the command in both directions.
ZelCommand::ZelCommand() : _sending(0) {}

// Subscriptions belong to the original object; a copy starts with none.
ZelCommand::ZelCommand(const ZelCommand&) : _sending(0) {}

ZelCommand& ZelCommand::operator=(const ZelCommand&) {
    return *this;
}

ZelCommand::~ZelCommand() {
    std::vector<ZelCommand*> sources = _sources;
    std::sort(sources.begin(), sources.end());
    // A source is listed once per subscription, but a single DropAnalyser with a null notification
    // clears them all.
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    for (ZelCommand* source : sources)
        source->DropAnalyser(this, nullptr);
    _sources.clear();
    for (const Analyser& entry : _analysers) {
        if (entry.analyser && entry.analyser != this)
            entry.analyser->DropSource(this);
    }
}

void ZelCommand::AddAnalyseNotificationCB(ZelCommand* source, ZelNotification* notification,
                                          ZelCommandMethod method, void* data) {
    if (!source || !notification || !method)
        return;
    source->_analysers.push_back({this, notification, method, data});
    _sources.push_back(source);
    RefDialogHost::AnalyserAdded(this, source, notification, data);
}

int ZelCommand::RemoveAnalyseNotificationCB(ZelCommand* source, ZelNotification* notification) {
    if (!source)
        return 0;
    // Counted before the entries are dropped, so that the same number can be taken out of
    // _sources. Method and data are not compared: every subscription to this notification goes.
    int removed = 0;
    for (const Analyser& entry : source->_analysers) {
        if (entry.analyser == this && entry.notification == notification)
            ++removed;
    }
    source->DropAnalyser(this, notification);
    for (int i = 0; i < removed; ++i) {
        auto found = std::find(_sources.begin(), _sources.end(), source);
        if (found != _sources.end())
            _sources.erase(found);
    }
    return removed;
}

void ZelCommand::SendNotification(ZelNotification* notification) {
    if (!notification)
        return;
    // Subscriptions added during delivery land beyond count and wait for the next sending.
    const std::size_t count = _analysers.size();
    int receivers = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (_analysers[i].analyser && _analysers[i].notification == notification)
            ++receivers;
    }
    RefDialogHost::NotificationSent(this, notification, receivers);
    RefDialogHost::DeliveryStarted();
    ++_sending;
    for (std::size_t i = 0; i < count; ++i) {
        // Copied because a callback may subscribe and make the vector reallocate.
        const Analyser entry = _analysers[i];
        // Tested again, since an earlier callback may have blanked the entry.
        if (entry.analyser && entry.notification == notification)
            (entry.analyser->*entry.method)(this, notification, entry.data);
    }
    --_sending;
    if (_sending == 0)
        CompactAnalysers();
    // Last: may run delayed destructions, this command's included.
    RefDialogHost::DeliveryEnded();
}

void ZelCommand::DropAnalyser(ZelCommand* analyser, ZelNotification* notification) {
    for (Analyser& entry : _analysers) {
        if (entry.analyser == analyser && (!notification || entry.notification == notification))
            entry.analyser = nullptr;
    }
    if (_sending == 0)
        CompactAnalysers();
}

// Removes every occurrence, as the source is going away.
void ZelCommand::DropSource(ZelCommand* source) {
    _sources.erase(std::remove(_sources.begin(), _sources.end(), source), _sources.end());
}

void ZelCommand::CompactAnalysers() {
    _analysers.erase(std::remove_if(_analysers.begin(), _analysers.end(),
                                    [](const Analyser& entry) { return !entry.analyser; }),
                     _analysers.end());
}
