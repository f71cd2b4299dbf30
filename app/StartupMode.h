#pragma once

// How the program draws and how the browser engine starts, chosen before the application object
// exists. Reference pages need no graphics card, and OpenGL costs more start-up time and memory
// than anything else the program does: windows and pages are drawn in software unless the
// environment variable LANTERRA_GPU is 1.
void ChooseStartupMode();

// Whether ChooseStartupMode chose drawing with the graphics card.
bool DrawsWithGpu();
