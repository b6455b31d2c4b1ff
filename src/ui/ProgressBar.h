#pragma once
#include <windows.h>

#include "ui/Control.h"

namespace kal::ui {

class ProgressBar : public Control {
public:
    void Create(HWND parent, int id, Bounds bounds);
    int Min() const;
    int Max() const;
    void SetRange(int min, int max);
    int Position() const;
    void SetPosition(int position);
    // Paints now, for a GUI thread that is busy and handles no messages.
    void Repaint();
    // Drawn the classic way, the bar keeps a sunken edge, so that it shows before it moves.
    void FollowContrast() override;

private:
    bool edgeAdded_ = false;
};

}  // namespace kal::ui
