#pragma once

namespace brevane {

// What a list window's OK and Cancel reach. The model decides whether the window
// closes (a rule it checks at OK may keep it open) and with which result.
class ListWindowModel {
 public:
  virtual ~ListWindowModel() = default;

  virtual void pressOk() = 0;
  virtual void pressCancel() = 0;
  virtual bool isOpen() const = 0;
  // 1 after OK, 0 after Cancel or the close box, -1 while open or never opened.
  virtual int result() const = 0;
};

}  // namespace brevane
