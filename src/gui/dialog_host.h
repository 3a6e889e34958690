// What the dialogs need from the main window, and nothing more: the document (the position
// shown now), a way to show another position in the dot view, and the prompts.
#pragma once

#include "shogi/position.h"

class Document;
class Prompts;

// The two views of the main window's picture.
enum class ViewMode { Board = 0, Dots = 1 };

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // What the main window shows and edits; its position is the one the dialogs work on.
    virtual Document& document() = 0;
    // Makes `pos` the main window's position and shows it in the dot view.
    virtual void ShowInDotView(const vorn::Position& pos) = 0;
    virtual Prompts& prompts() = 0;
};
