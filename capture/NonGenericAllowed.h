// The module's once-per-process reading of "ZelPrintKVTForceGeneric".
//
// -1 until the first capture object is constructed; then 1 when the variable is absent and 0
// when it is present. It is the last argument of every createSupport call of a capture.
#ifndef NONGENERICALLOWED_H
#define NONGENERICALLOWED_H

namespace ZelMMediaCapture {

int NonGenericAllowed();
void ReadNonGenericAllowedOnce();

} // namespace ZelMMediaCapture

#endif
