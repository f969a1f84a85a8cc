#pragma once

#include <QObject>
#include <memory>

class QSoundEffect;

namespace brevane {

// IDR_TADA: the chime at the end of a write, played asynchronously. A machine
// without an audio device stays silent; nothing is shown for it.
class CompletionSound final : public QObject {
 public:
  explicit CompletionSound(QObject* parent = nullptr);
  ~CompletionSound() override;

  void play();
  // Whether the last play() started (false without an audio device).
  bool playing() const;

 private:
  QSoundEffect* effect_ = nullptr;  // made on the first play
};

}  // namespace brevane
