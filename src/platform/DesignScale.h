#pragma once

class QWidget;

// The windows' pixel sizes (column widths, row heights, control and window sizes) were
// designed for a font whose full-width characters are 12 pixels wide and whose digits
// and half-width characters are 6. The scale is how much wider the application's font
// draws the same texts, never below 1: design sizes are multiplied by it so that no
// text is cut in a larger font.
double DesignScale();
// A design size in pixels of the font in use, and back (rounded; Unscaled(Scaled(n))
// is n).
int Scaled(int designPixels);
int Unscaled(int pixels);
// Measures the scale again (after the application font changed) or fixes it (tests;
// 0 measures again).
void SetDesignScale(double scale);

// Scales the design sizes of a window built in design pixels, once: its fixed widths
// and heights and the places and sizes of controls placed without a layout; with
// ownSize also the size the window gave itself (not when that is a saved size, nor
// when a frame sizes the window). Sizes that follow the font by themselves (layouts,
// size hints) are left alone.
void ScaleDesignSizes(QWidget* form, bool ownSize = false);
