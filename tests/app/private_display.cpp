// The private X server of the GUI tests, shared with the screen recorder's tests.
#include "screen_recorder/private_display.cpp"
