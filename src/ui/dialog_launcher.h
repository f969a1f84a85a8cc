#pragma once

namespace brevane {

// Opens the main window's two step windows: the configuration list ("Configure...")
// and the hotfix selection ("Select..."). The main window then tells its model how
// they closed. This default opens nothing; the configuration list then counts as
// cancelled (result 0).
class DialogLauncher {
 public:
  virtual ~DialogLauncher() = default;
  // Runs the configuration list window and returns its result (1 OK, below 1 cancelled).
  virtual int configure() { return 0; }
  // Runs the hotfix window, which commits its own list.
  virtual void chooseHotfixes() {}
};

}  // namespace brevane
