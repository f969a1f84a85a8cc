#pragma once

class QWidget;

namespace brevane {

// Moves a window so that it is centred on the primary screen, its frame included:
// left = (screen width - window width) / 2 and top likewise, halved by an
// arithmetic shift so that a window larger than the screen moves up and left
// evenly. Every window of the program calls it when it opens.
void CenterWindow(QWidget* window);

}  // namespace brevane
