#pragma once

// The property handle type of curve-parameter panels. With the Qt Solutions Property Browser
// installed, the real class; otherwise only its name, which is all the main window needs: it
// passes handles around and compares them, and never looks inside one.
#ifdef WIREVIEWER_HAVE_QTPROPERTYBROWSER
#include <qtpropertybrowser.h>
#else
class QtProperty;
#endif
