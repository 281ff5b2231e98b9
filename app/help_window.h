#pragma once

class QTabWidget;
class QWidget;

// Makes the top-level `window` close on Escape, whichever of its widgets has the focus.
void closeOnEscape(QWidget* window);

// The viewer library's help window as this program shows it: its help, keyboard and mouse
// pages without the library's own About page (the Help menu's About tells of the program),
// closing on Escape.
void showAsProgramHelp(QTabWidget* help);
