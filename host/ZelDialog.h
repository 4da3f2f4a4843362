// Node of the host's dialog tree: windows, frames and controls.
//
// Every node has a parent (null for a top window), a name, by which the host finds its texts in
// the resource files named by GetResourceFilename, and a style whose bits each class documents;
// two bits are common to all: ZelDlgGrowHorizontally and ZelDlgGrowVertically. A node created
// with a parent becomes that parent's last child. Destroying a node destroys its children first.
//
// Containers (ZelDlgWindow, ZelDlgFrame) keep their tabulation attachments here, one entry per
// SetHorizontalAttachment or SetVerticalAttachment call, in call order.
//
// RequestDelayedDestruction asks the host to destroy the node once the notification being
// delivered has been handled (at once when the outermost delivery ends); a node that asks
// outside any delivery is destroyed when the host next processes its queue. Such nodes must
// have been created with new.
//
// A copy is a detached node: the source's name and style, no parent, no children, no
// attachments, no subscriptions.
#ifndef ZELDIALOG_H
#define ZELDIALOG_H

#include "ZelCommand.h"
#include "ZelDlgAttachment.h"
#include "ZelString.h"

#include <cstddef>
#include <string>
#include <vector>

const unsigned long ZelDlgGrowHorizontally = 0x40000;
const unsigned long ZelDlgGrowVertically = 0x80000;

class ZelDialog : public ZelCommand {
public:
    enum TabulationAxis { HorizontalTabulation = 0, VerticalTabulation = 1 };

    // One attachment call: the controls attached on the axis to the line with the value.
    struct Tabulation {
        TabulationAxis axis;
        unsigned short line;
        ZelDlgAttachment value;
        std::vector<ZelDialog*> controls;
    };

    ZelDialog(ZelDialog* parent, const ZelString& name, unsigned long style = 0);
    ZelDialog(const ZelDialog& other);
    // Copies name and style; keeps the target's place in its tree.
    ZelDialog& operator=(const ZelDialog& other);
    virtual ~ZelDialog();

    ZelDialog* GetParent() const;
    int GetChildCount() const;
    ZelDialog* GetChild(int index) const; // from 0; null out of range
    const char* GetName() const;
    unsigned long GetStyle() const;

    // Resource file of the node's texts at a level of the lookup chain: the host looks a text up
    // at level 0, then 1, and so on until the answer is null. ZelDialog answers "ZelDialog" (the
    // host's common texts) for levels of 0 and less, null above.
    virtual const char* GetResourceFilename(int level) const;

    virtual void RequestDelayedDestruction();

    int GetTabulationCount() const;
    const Tabulation* GetTabulation(int index) const; // from 0; null out of range

protected:
    // Records one attachment call of a container; the list stops at its first null pointer.
    void AddTabulation(TabulationAxis axis, unsigned short line, ZelDlgAttachment value,
                       ZelDialog* const* controls, std::size_t count);

    template <typename... Controls>
    void Attach(TabulationAxis axis, unsigned short line, ZelDlgAttachment value,
                Controls... controls) {
        ZelDialog* list[] = {static_cast<ZelDialog*>(controls)..., nullptr};
        AddTabulation(axis, line, value, list, sizeof...(Controls));
    }

private:
    void DetachFromParent();

    ZelDialog* _parent;
    std::string _name;
    unsigned long _style;
    std::vector<ZelDialog*> _children;
    std::vector<Tabulation> _tabulations;
};

#endif
