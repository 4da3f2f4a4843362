// The library's reference holder (capture/HostRef.h), for the tests: one reference to a host
// object released when the holder goes out of scope, so that a failed assertion leaks nothing.
#ifndef SUPPORT_HOSTREF_H
#define SUPPORT_HOSTREF_H

#include "capture/HostRef.h"

using ZelMMediaCapture::HostRef;

#endif
