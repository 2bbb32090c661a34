// Font substitutions for the faces the windows and labels name but this system does not have.
#pragma once

// Maps "MS Sans Serif" to Liberation Sans and "times new roman" to Liberation Serif (metric-compatible);
// left to fontconfig, "MS Sans Serif" becomes DejaVu Sans, whose wider bold captions overflow their boxes.
// Called once at start-up, before any window is built.
void installFontSubstitutions();
