#pragma once

class QMainWindow;

// Completes a main window freshly built by its form with what a form cannot
// hold: pixel font sizes, button pictures with their transparent colour, the
// icon, a fixed-size frame without a maximise button, centred on the screen.
// Call it right after setupUi().
void ApplyDesign(QMainWindow *window);
