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
// Grid column widths: the design's cells drew their text 2 pixels in, the item views
// draw it a few more pixels from each edge; a column gets those pixels on top of its
// scaled width (none at the scale 1).
int ScaledColumn(int designPixels);
int UnscaledColumn(int pixels);
// The least design width of a column whose scaled width holds that many pixels.
int UnscaledColumnHolding(int pixels);
// Heights: the design font's lines were 12 pixels apart; fonts that draw Japanese
// with taller lines than their widths suggest get taller rows (never less than the
// width scale).
double DesignHeightScale();
int ScaledHeight(int designPixels);
int UnscaledHeight(int pixels);
// One-line controls (edit and choice boxes, buttons, labels) draw their text on a line
// of the font's own metrics: the scale of that line. A control's design height becomes
// what its line and frame need, never more than the scaled height of its design.
double DesignLineScale();
int ScaledControlHeight(const QWidget* control, int designPixels);
// Measures the scales again (after the application font changed) or fixes them (tests;
// 0 measures again; the heights' and lines' scales default to the width's).
void SetDesignScale(double scale, double heightScale = 0, double lineScale = 0);

// Scales the design sizes of a window built in design pixels, once: its fixed widths
// and heights and the places and sizes of controls placed without a layout; with
// ownSize also the size the window gave itself (not when that is a saved size, nor
// when a frame sizes the window). Sizes that follow the font by themselves (layouts,
// size hints) are left alone.
void ScaleDesignSizes(QWidget* form, bool ownSize = false);
