/*
 * Builds the completion window with fixed positions instead of layouts: the icon and wrapped
 * success text, an upper OK button under the text, and below it the warning icon, the warning text
 * and the lower OK button, all at fixed sizes. The model decides which parts show and how much the
 * fixed height is cut. Each button ends the dialog with its own control id, and done() reports
 * that id to the model before closing.
 */
#include "ui/completion_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/completion_model.h"
#include "stats/resource_ids.h"
#include "ui/center_window.h"
#include "ui/dialog_widgets.h"
#include "ui/icons.h"

namespace brevane {

namespace {

constexpr int kMargin = 16;
constexpr int kIcon = 32;
constexpr int kGap = 12;
// The text column starts past the icon and a 14-pixel gap: 16 + 32 + 14 = 62.
constexpr int kTextLeft = kMargin + kIcon + 14;

// A fixed 32-pixel icon scaled for the parent's device pixel ratio and named by its control
// symbol.
QLabel* IconLabel(int icon, int controlId, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(ControlSymbol(controlId));
  label->setPixmap(IconPixmap(icon, kIcon, parent->devicePixelRatioF()));
  label->setFixedSize(kIcon, kIcon);
  return label;
}

}  // namespace

// Placed like the dialog template: the success line at the top, the warning below
// it and the lower OK button at the bottom; the upper OK button sits under the
// success text, so that the window cut 60 pixels short still shows it.
CompletionDialog::CompletionDialog(CompletionModel& model, QWidget* parent)
    : CenteredDialog(parent, Size::AsGiven), model_(model) {
  setObjectName(ControlSymbol(CompletionModel::DialogResource()));
  setWindowTitle(QString::fromUtf8(model.title()));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  // The text is 58 average characters wide; a 7-pixel average gives 406, which makes the window 62
  // + 406 + 16 = 484 wide.
  const int textWidth = fontMetrics().averageCharWidth() * 58;
  const int width = kTextLeft + textWidth + kMargin;

  IconLabel(CompletionModel::SuccessIcon(), res::IDC_SUCCESS_ICON, this)->move(kMargin, kMargin);
  auto* text = new QLabel(QString::fromUtf8(model.text()), this);
  text->setWordWrap(true);
  text->setFixedWidth(textWidth);
  // Never shorter than the icon, so a one-line text still puts the next row below the icon.
  text->setFixedHeight(std::max(kIcon, text->heightForWidth(textWidth)));
  text->move(kTextLeft, kMargin);
  const int textBottom = kMargin + text->height();

  auto* upperOk = new QPushButton(QStringLiteral("OK"), this);
  upperOk->setObjectName(ControlSymbol(CompletionModel::kUpperOkId));
  auto* lowerOk = new QPushButton(QStringLiteral("OK"), this);
  lowerOk->setObjectName(ControlSymbol(CompletionModel::kLowerOkId));
  // Both buttons share one size, at least 88 pixels wide.
  const QSize button(std::max(88, upperOk->sizeHint().width()), upperOk->sizeHint().height());
  upperOk->setFixedSize(button);
  lowerOk->setFixedSize(button);
  // The upper button starts at the same top as the warning row, textBottom + kGap.
  upperOk->move((width - button.width()) / 2, textBottom + kGap);

  QLabel* warnIcon = IconLabel(CompletionModel::WarningIcon(), res::IDC_SUCCESS_WARN_ICON, this);
  warnIcon->move(kMargin, textBottom + kGap);
  auto* warning = new QLabel(QString::fromUtf8(model.warningText()), this);
  warning->setObjectName(ControlSymbol(res::IDC_SUCCESS_WARN_TXT));
  warning->setWordWrap(true);
  warning->setFixedWidth(textWidth);
  // The height is measured on completion_text::kWarning at the label's wrapping width, not on the
  // label's own text.
  warning->setFixedHeight(std::max(kIcon, warning->fontMetrics()
                                              .boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap,
                                                            QString::fromUtf8(completion_text::kWarning))
                                              .height()));
  warning->move(kTextLeft, textBottom + kGap);
  const int lowerTop = warning->y() + warning->height() + kGap;
  lowerOk->move((width - button.width()) / 2, lowerTop);
  // The full window; the short one must still hold the upper button and a margin.
  const int full =
      std::max(lowerTop + button.height() + kGap, upperOk->y() + button.height() + kGap + CompletionModel::kShortening);
  setFixedSize(width, full - model.heightReduction());

  warnIcon->setVisible(model.warningShown());
  warning->setVisible(model.warningShown());
  upperOk->setVisible(model.upperOkVisible());
  lowerOk->setVisible(model.lowerOkVisible());
  (model.upperOkVisible() ? upperOk : lowerOk)->setDefault(true);
  connect(upperOk, &QPushButton::clicked, this, [this] { done(CompletionModel::kUpperOkId); });
  connect(lowerOk, &QPushButton::clicked, this, [this] { done(CompletionModel::kLowerOkId); });
}

// Every ending passes through here, so the model always gets the result code: a button's id, or
// QDialog's rejected code when the dialog is rejected.
void CompletionDialog::done(int result) {
  // Esc and the close box end it like a button.
  model_.pressButton(result);
  QDialog::done(result);
}

}  // namespace brevane
