#pragma once

// Settles what the browser engine must know before it starts: the reference scheme, and the
// engine switches that keep pages from sending anything past the program's request policy.
// Call it before the application object is created.
// dark: pages are shown dark by the engine's own forced dark rendering, which it takes only here.
void PrepareBrowserEngine(bool dark = false);
