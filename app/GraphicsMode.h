#pragma once

// Reference pages need no graphics card, and starting OpenGL costs more start-up time and memory
// than anything else the program does: windows and pages are drawn in software unless the
// environment variable LANTERRA_GPU is set to 1. Call before the application object exists.
void ChooseGraphicsMode();

// Whether ChooseGraphicsMode chose the graphics card.
bool UsesGpu();
