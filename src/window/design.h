#pragma once

class QMainWindow;
namespace Ui {
class TWdMain;
}

// Completes a main window freshly built by its form with what a form cannot
// hold: pixel font sizes, button pictures with their transparent colour, the
// icon, a fixed-size frame without a maximise button, centred on the screen.
// Call it right after form.setupUi(&window).
void ApplyDesign(QMainWindow &window, Ui::TWdMain &form);
