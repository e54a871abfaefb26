// The start-up spinner drawn on the console between the login answer and the end of start-up
// loading.
#pragma once

namespace velmora::korvane::trader {

class TraderApi;

// The successful login answer: the spinner shows "|".
void progress_start(TraderApi& s);
// After each answer note: while not logged in and not disconnected, advances the spinner and
// redraws the progress line.
void progress_step(TraderApi& s);
// Start-up loading turns the spinner off once the session is ready.
void progress_off(TraderApi& s);

}  // namespace velmora::korvane::trader
