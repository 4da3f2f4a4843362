// The host's application objects.
#ifndef ZELAPPLICATION_H
#define ZELAPPLICATION_H

#include "ZelBaseUnknown.h"

class ZelApplication : public ZelBaseUnknown {
public:
    ZelApplication();
    static ZelApplication* MainApplication();
    // Host side: installs the main application (null removes it).
    static void SetMainApplication(ZelApplication* application);

    static const char* ClassName();
    int IsAKindOf(const char* className) const override;

protected:
    ~ZelApplication() override;
};

// An application with a display that can be asked to repaint.
class ZelInteractiveApplication : public ZelApplication {
public:
    ZelInteractiveApplication();
    static const char* ClassName();
    int IsAKindOf(const char* className) const override;

    virtual void UpdateDisplay();
    int GetUpdateDisplayCount() const;

protected:
    ~ZelInteractiveApplication() override;

private:
    int _updateDisplayCount;
};

#endif
