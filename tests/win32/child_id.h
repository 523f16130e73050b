#pragma once

// The VARIANT by which IAccessible names one of an object's children (CHILDID_SELF: the object
// itself), for the accessibility tests and the probe that reads the program from outside.

#include <windows.h>

#include <oleauto.h>

inline VARIANT childId(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}
