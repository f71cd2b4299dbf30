#pragma once

// Keeps Qt's and the browser engine's diagnostic chatter (the engine's start-up report, graphics
// back-end notes, the console of pages) off standard error, so that what remains there is what a
// user should act on. Called before the application object exists. LANTERRA_DEBUG=1 lets all of it
// through; rules the user gives in QT_LOGGING_RULES and a --log-level in QTWEBENGINE_CHROMIUM_FLAGS
// are kept.
void QuietenDiagnostics();
