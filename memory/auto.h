// Automatic release: trims silently while AutoCAD is minimised and idle.
#pragma once

#include <stdint.h>

// 1 while automatic mode is on; 0 at every load, cleared at unload.
extern uint8_t autoModeEnabled;
// GetTickCount of the last automatic attempt; 0 means none since the mode went on.
extern uint32_t lastAutoTick;

constexpr uint32_t autoIntervalMs = 2000;

// The host's idle callback: one byte test while the mode is off.
void onIdle();
// One automatic attempt: window, then command, then throttle, then trim.
void autoReleaseTick();
// AUTO (true) and OFF (false), each with its one-line message.
void setAutoMode(bool enable);
