#pragma once

// Waits that keep the one event-loop thread serving: socket events and timer
// ticks run inside them, as they would in the message pump of a window.

// Runs a local event loop for about ms milliseconds.
void sleepPumping(int ms);

// Runs pending events once without waiting.
void pumpPendingEvents();
