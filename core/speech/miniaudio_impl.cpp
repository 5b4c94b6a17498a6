// miniaudio's implementation, compiled in this one file only. It is the
// library's own code, so it is built without our warning flags.

#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>
