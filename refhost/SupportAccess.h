// The reference host's private access to supports: the on-screen support of a viewer and its
// last drawing. Only the reference host uses it; the library never includes it.
#ifndef SUPPORTACCESS_H
#define SUPPORTACCESS_H

class ZelSupport;
class ZelViewer;

class ZelSupportAccess {
public:
    // A new support of that reference size with its render state and one reference, or null.
    static ZelSupport* NewSupport(float width, float height);
    // A new on-screen support of viewer (borrowed) with one reference, or null.
    static ZelSupport* CreateViewerSupport(ZelViewer* viewer, float width, float height);
    // Unbinds the support from its viewer when the viewer goes away.
    static void ForgetViewer(ZelSupport* support);
    // Records a viewpoint's place in the layout order that AttachViewpoint restores.
    static void AddToLayout(ZelSupport* support, void* viewpoint);
};

#endif
