#include "ui/completion_sound.h"

#include <QSoundEffect>
#include <QUrl>

// The sound lives in this static library's resources; naming their initialiser
// keeps the linker from dropping them.
static void InitSoundResources() {
  Q_INIT_RESOURCE(brevane);
}

namespace brevane {

CompletionSound::CompletionSound(QObject* parent) : QObject(parent) {}

CompletionSound::~CompletionSound() = default;

void CompletionSound::play() {
  if (!effect_) {
    InitSoundResources();
    effect_ = new QSoundEffect(this);
    effect_->setSource(QUrl(QStringLiteral("qrc:/sounds/IDR_TADA.wav")));
  }
  effect_->play();
}

bool CompletionSound::playing() const {
  return effect_ && effect_->isPlaying();
}

}  // namespace brevane
